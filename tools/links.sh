#!/usr/bin/env bash
# Measures the served game as players have it over slow links, and prints a
# table: for each link (a rate and a round trip, made by vornic-link) and
# each way to play (ssh -t, ssh -C, the socket forwarded to a client on the
# player's side, mosh), the key to picture on the player's terminal (median
# and 95th percentile), frames shown a second walking and turning, KiB a
# second on the link standing, walking and turning, and Ctrl-C to the
# client's closing line.
#
#   tools/links.sh [--links "1M/50ms 4M/150ms ..."] [--ways "ssh ssh-C forward mosh"]
#                  [--samples N] [--window S] [--colors 256|16|24] [--trace] [--keep]
#
# "local" is a link without limits; --trace adds every frame the player's
# terminal saw to what is printed at the end; --keep keeps the logs. Builds build/release, generates the
# demo content there, serves it on a Unix socket in a fresh directory and
# starts sshd on a loopback port as the current user, with a host key and a
# configuration of its own; everything it starts ends with it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/release"
links="local 10M/50ms 10M/150ms 4M/50ms 4M/150ms 1M/50ms 1M/150ms"
ways="ssh ssh-C forward mosh"
samples=5; window=3; colors=256; trace=(); keep=0
while [[ $# -gt 0 ]]; do
  case "$1" in
    --links) links="$2"; shift 2 ;;
    --ways) ways="$2"; shift 2 ;;
    --samples) samples="$2"; shift 2 ;;
    --window) window="$2"; shift 2 ;;
    --colors) colors="$2"; shift 2 ;;
    --trace) trace=(--trace); shift ;;
    --keep) keep=1; shift ;;
    -h|--help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "tools/links.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done

"$root/tools/setup.sh" --test
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target vornic vornic-gen vornic-link vornic-link-term >/dev/null
vornic="$build/app/vornic"
link="$build/tools/link/vornic-link"
term="$build/tools/link/vornic-link-term"
content="$build/link-content"
"$build/tools/gen/vornic-gen" --update --out "$content" >/dev/null

dir="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  if [[ $keep == 1 ]]; then echo "tools/links.sh: the logs are in $dir" >&2; else rm -rf "$dir"; fi
}
trap cleanup EXIT
export LANG=C.UTF-8 LC_ALL=C.UTF-8  # mosh wants a UTF-8 locale on both sides
unset DISPLAY
# sshd and mosh-server start with the default signals (env --default-signal)
# whatever this script was started with: in the background SIGINT is
# ignored, the game quits on Ctrl-C through it, and bash cannot restore a
# signal ignored at its start.

sock="$dir/vornic.sock"
"$vornic" -serve "unix:$sock" --content "$content" >"$dir/server.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [[ -S "$sock" ]] && break; sleep 0.1; done
[[ -S "$sock" ]] || { echo "tools/links.sh: the server did not start:" >&2; cat "$dir/server.log" >&2; exit 1; }

# sshd on loopback as this user: its own host key, the client's key the
# only one it takes, no other way in.
start_sshd() {
  ssh-keygen -q -t ed25519 -N '' -f "$dir/host_key"
  ssh-keygen -q -t ed25519 -N '' -f "$dir/id"
  cp "$dir/id.pub" "$dir/authorized_keys"
  # Running as root, sshd separates privileges into this directory.
  [[ $(id -u) -ne 0 || -d /run/sshd ]] || mkdir -p -m 0755 /run/sshd
  local port
  for _ in 1 2 3 4 5; do
    port=$((20000 + RANDOM % 20000))
    cat >"$dir/sshd_config" <<EOF
Port $port
ListenAddress 127.0.0.1
HostKey $dir/host_key
PidFile none
AuthorizedKeysFile $dir/authorized_keys
StrictModes no
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
PermitRootLogin prohibit-password
PrintMotd no
PrintLastLog no
AcceptEnv LANG LC_*
LogLevel ERROR
EOF
    env --default-signal /usr/sbin/sshd -D -e -f "$dir/sshd_config" 2>>"$dir/sshd.log" &
    local pid=$!
    for _ in $(seq 50); do
      if ssh -F /dev/null -i "$dir/id" -o IdentitiesOnly=yes -o UserKnownHostsFile="$dir/known_hosts" \
        -o StrictHostKeyChecking=no -o BatchMode=yes -o LogLevel=ERROR -p "$port" "$(id -un)@127.0.0.1" true \
        </dev/null 2>/dev/null; then
        pids+=("$pid")
        sshd_port=$port
        return 0
      fi
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  echo "tools/links.sh: sshd did not start:" >&2
  cat "$dir/sshd.log" >&2
  exit 1
}
start_sshd

# The link's options for vornic-link: "local" has no limits; RATE/RTT has
# the rate both ways and half the round trip each way.
link_options() {
  if [[ "$1" == local ]]; then
    echo ""
  else
    local rate="${1%%/*}" rtt="${1#*/}"
    local ms="${rtt%ms}"
    echo "--rate $rate --delay $((ms / 2))ms"
  fi
}

# One measurement: prints vornic-link-term's line, or "failed" (its reason
# goes to $dir/failures).
measure() {
  local l="$1" way="$2" shape
  shape="$(link_options "$l")"
  local log="$dir/link.log"
  rm -f "$log"
  local measuring=("$term" --samples "$samples" --window "$window" --link-log "$log" "${trace[@]}" --)
  local ssh_cmd=(ssh -t -F /dev/null -i "$dir/id" -o IdentitiesOnly=yes -o UserKnownHostsFile="$dir/known_hosts"
    -o StrictHostKeyChecking=no -o BatchMode=yes -o LogLevel=ERROR -o SendEnv=LANG -p "$sshd_port")
  local line status=0 helper=""
  case "$way" in
    ssh|ssh-C)
      [[ "$way" == ssh-C ]] && ssh_cmd+=(-C)
      line="$("${measuring[@]}" "${ssh_cmd[@]}" -o ProxyCommand="$link $shape --log $log %h %p" \
        "$(id -un)@127.0.0.1" "$vornic" -join "unix:$sock" -colors "$colors" 2>>"$dir/failures")" || status=$?
      ;;
    forward)
      rm -f "$dir/forward.sock"
      # shellcheck disable=SC2086
      "$link" $shape --log "$log" --listen "unix:$dir/forward.sock" "unix:$sock" 2>>"$dir/failures" &
      helper=$!
      for _ in $(seq 50); do [[ -S "$dir/forward.sock" ]] && break; sleep 0.1; done
      line="$("${measuring[@]}" "$vornic" -join "unix:$dir/forward.sock" -term -colors "$colors" \
        2>>"$dir/failures")" || status=$?
      ;;
    mosh)
      local connect mport key rport=$((40000 + RANDOM % 20000))
      connect="$(env --default-signal mosh-server new -i 127.0.0.1 -c 256 -l LANG=C.UTF-8 -- \
        "$vornic" -join "unix:$sock" -term -colors "$colors" 2>/dev/null | grep '^MOSH CONNECT')" || {
        echo "mosh-server did not start" >>"$dir/failures"; echo failed; return; }
      read -r _ _ mport key <<<"$connect"
      # shellcheck disable=SC2086
      "$link" $shape --log "$log" --udp --listen "127.0.0.1:$rport" "127.0.0.1:$mport" 2>>"$dir/failures" &
      helper=$!
      line="$(MOSH_KEY="$key" "${measuring[@]}" mosh-client 127.0.0.1 "$rport" 2>>"$dir/failures")" || status=$?
      ;;
  esac
  if [[ -n "$helper" ]]; then
    kill -TERM "$helper" 2>/dev/null || true
    wait "$helper" 2>/dev/null || true
  fi
  if [[ $status -ne 0 || -z "$line" ]]; then
    echo "failed"
  else
    echo "$line"
  fi
}

field() { sed -n "s/.*\<$1=\([^ ]*\).*/\1/p" <<<"$2"; }
kib() { tr ',' '\n' <<<"$1" | awk '{ printf "%s%s", (NR > 1 ? " / " : ""), ($1 >= 100 ? sprintf("%.0f", $1) : sprintf("%.1f", $1)) }'; }
ms() {
  awk -v v="$1" 'BEGIN { if (v == "none") print "not shown"; else if (v >= 1000) printf "%.1f s", v / 1000;
    else if (v < 1) print "< 1 ms"; else printf "%d ms", v }'
}

# The closing line's time; where the terminal never showed it (mosh may end
# before it draws it), the time until the client ended.
quit() {
  local q e
  q="$(field quit_ms "$1")"
  e="$(field ended_ms "$1")"
  if [[ "$q" == none && -n "$e" ]]; then
    echo "$(ms "$e") (ended; the line not shown)"
  else
    ms "$q"
  fi
}

declare -A name=([ssh]="ssh -t" [ssh-C]="ssh -C -t" [forward]="forwarded socket" [mosh]="mosh")
echo "| Link | Way | Key to picture, median / p95 | Frames shown/s walking / turning | KiB/s on the link standing / walking / turning | Ctrl-C to the closing line |"
echo "|---|---|---|---|---|---|"
for l in $links; do
  for way in $ways; do
    if [[ "$way" == mosh ]] && ! command -v mosh-server >/dev/null; then
      echo "| $l | mosh | not installed | | | |"
      continue
    fi
    r="$(measure "$l" "$way")"
    label="$l"
    [[ "$l" == local ]] && label="no limit"
    [[ "$l" != local ]] && label="${l%%/*}bit/s, ${l#*/}"
    if [[ "$r" == failed ]]; then
      echo "| $label | ${name[$way]} | failed (see below) | | | |"
      continue
    fi
    key="$(field key_ms "$r")"
    echo "| $label | ${name[$way]} | $(ms "${key%,*}") / $(ms "${key#*,}") |" \
      "$(field walk_fps "$r") / $(field turn_fps "$r") | $(kib "$(field link_kibs "$r")") | $(quit "$r") |"
  done
done
# Players the server dropped, and why.
grep -v "joined\|left: the player quit\|listening\|neither encrypted" "$dir/server.log" >>"$dir/failures" || true
if [[ -s "$dir/failures" ]]; then
  echo
  echo "What the measurements said on the side:"
  sed 's/^/  /' "$dir/failures"
fi
