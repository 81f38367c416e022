// File, string and sound utilities.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "fields/text.h"

namespace screen {

// -1 when a file (not a directory) matches name: the name as typed, else
// its wildcards as in glob(3) (no escapes; dot files match); 0 otherwise,
// also for an empty name, one longer than the path limit, or any failure.
int FileExists(std::string_view name);
// Deletes the file; every failure is ignored.
void DeleteFile(std::string_view name);
// Free bytes for an unprivileged user on the file system that holds the
// directory of path (an output file that need not exist yet; for a directory
// not made yet, the nearest one that exists); 0 when unknown.
std::int64_t DiskFree(std::string_view path);
// The length of a regular file in bytes; 0 for anything else (a named pipe
// is not opened) and when the file cannot be opened for reading.
std::int64_t FileLength(std::string_view path);
// True when both names lead to one existing file (same device and inode).
bool SameFile(std::string_view a, std::string_view b);

using fields::TrimBlanks;
// Code of the first character (0-255), -1 for an empty text.
int AscCode(std::string_view text);
// Non-overlapping occurrences of pattern in text; "?" in pattern matches any character.
int CountMatches(std::string_view text, std::string_view pattern);
// The error signal; returns when it has ended (about 0.27 s on a terminal).
void Beep();

}  // namespace screen
