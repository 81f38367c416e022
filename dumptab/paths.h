// File-name rules and file facts that the start-up, the export and the
// definition writer share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dumptab {

// The name under which the table library opens a table: ".DBF" added when the
// last path component holds no period (".dbf" when it holds a lower-case letter).
std::string TablePathAsOpened(std::string_view path);

// True when both names lead to one existing file (same device and inode).
bool SameFile(const std::string& a, const std::string& b);

// The length of the file, 0 when it cannot be opened.
std::int64_t FileLength(const std::string& path);

}  // namespace dumptab
