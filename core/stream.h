#pragma once
// Opening the files the loaders read, and checks on their streams.
#include <cstdint>
#include <cstdio>

// Opens a content file for binary reading. A FIFO would block the open until
// a writer comes and a device could be read for ever, so the file is opened
// without waiting and anything but a regular file is refused, judged on the
// open descriptor: the file checked is the file read. Null when it cannot be
// opened, with errno set; NOT_REGULAR_FILE for a file that is not regular.
FILE* OpenRegularFile(const char* path);

// The errno OpenRegularFile leaves for a directory, FIFO, device or socket.
constexpr int NOT_REGULAR_FILE = -1;

// Why OpenRegularFile failed with errno err, for a message.
const char* DescribeOpenFailure(int err);

// False when f is a seekable file with fewer than bytes left after its
// position; true when it holds them or cannot tell (a pipe). The position is
// kept.
bool StreamHolds(FILE* f, uint64_t bytes);
