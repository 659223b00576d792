#pragma once
// A link as players have it, simulated on one machine: each direction is a
// bottleneck of a given rate with a queue in front of it, then a one-way
// delay. Bytes that come faster than the rate wait in the queue, which grows
// as a router's does (up to a large bound), so lag builds up as it does on a
// real link. The relays carry a byte stream (ssh's ProxyCommand on standard
// input and output, or connections accepted on one address and forwarded to
// another) or datagrams (UDP, for mosh).
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

// The most a stream segment holds: about one packet of an ethernet link, so
// that a stream crosses the bottleneck as a link carries it.
constexpr size_t LINK_SEGMENT = 1448;

struct LinkShape
{
    double rate = 0;        // bits a second; 0 is no limit
    uint64_t delay_us = 0;  // one way
};

// A piece of what waits or travels: its bytes leave the bottleneck, then
// arrive at due_us.
struct LinkSegment
{
    uint64_t due_us;
    size_t size;
};

// One direction of the link.
struct LinkQueue
{
    LinkShape shape;
    std::vector<uint8_t> data;  // the bytes held, from head on
    size_t head = 0;
    std::deque<LinkSegment> segments;  // covering the bytes held, in order
    size_t front_done = 0;             // bytes of the first segment already delivered
    double busy_until_us = 0;          // when the bottleneck is done with what it holds
    uint64_t delivered = 0;            // bytes delivered so far
    uint64_t dropped = 0;              // datagrams refused for a full queue
};

// The bytes held, waiting or travelling.
size_t QueuedBytes(const LinkQueue& q);
// Takes size bytes that came in at now_us, as segments of at most
// max_segment bytes (a datagram is one segment whatever its size).
void EnqueueBytes(LinkQueue* q, const uint8_t* bytes, size_t size, uint64_t now_us, size_t max_segment);
// The bytes at the head that have arrived by now_us (all of them, as one
// contiguous run from QueueFront).
size_t ArrivedBytes(const LinkQueue& q, uint64_t now_us);
const uint8_t* QueueFront(const LinkQueue& q);
// Forgets the first size bytes, delivered.
void DropFront(LinkQueue* q, size_t size);
// When the next byte not yet arrived arrives; UINT64_MAX when none waits.
uint64_t NextArrival(const LinkQueue& q, uint64_t now_us);

// Units as the command line gives them: rates in bits a second ("1M",
// "500k", "2.5Mbit"), durations ("25ms", "1.5s", "250us"; a plain number is
// milliseconds), sizes in bytes ("4M" is 4 MiB). False for anything else.
bool ParseRate(const std::string& text, double* bits_per_second);
bool ParseDuration(const std::string& text, uint64_t* microseconds);
bool ParseSize(const std::string& text, size_t* bytes);

uint64_t MonotonicMicros();

struct RelayOptions
{
    LinkShape down;  // towards the player: from the far address to standard output or the accepted side
    LinkShape up;
    size_t buffer = 4u << 20;  // the most each direction holds
    std::string log;           // "" or a file that gets "microseconds down_bytes up_bytes" lines
};

// Standard input and output to the address ("unix:PATH" or
// "tcp:HOST:PORT"), ending when either side closes. The exit status.
int RunStdioRelay(const RelayOptions& options, const std::string& address);
// Accepts connections at listen, each relayed to target, until SIGINT,
// SIGTERM or SIGHUP.
int RunListenRelay(const RelayOptions& options, const std::string& listen, const std::string& target);
// UDP datagrams from whoever sends to listen ("HOST:PORT"), relayed to
// target and its answers back to the latest sender, until a signal.
int RunDatagramRelay(const RelayOptions& options, const std::string& listen, const std::string& target);
