// Files as byte vectors: whole-file writes and reads, shared by the tools
// and the tests (a file written whole beside its name: library/side_file.h).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// Writes `bytes` to `path`, replacing it. Aborts the program on failure.
void write_file(const std::string& path, const Bytes& bytes);

// The whole content of `path`; empty when it cannot be read (use exists()).
Bytes read_file(const std::string& path);

bool exists(const std::string& path);

// Writes all of `text` to the descriptor `fd`, going on after interrupted
// and partial writes. False (errno set) when a write fails.
bool write_fully(int fd, const std::string& text);
