// The file utilities of the programs: whether a file exists, its length,
// the free space for an output file, whether two names are one file, and
// deleting one. Plain system calls; no failure is reported beyond the value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace files {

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
// Why the system cannot open a file of this name whatever is on the disk
// ("is 5000 bytes long; a path may have at most 4095"), or empty.
std::string PathLimitFault(std::string_view name);

}  // namespace files
