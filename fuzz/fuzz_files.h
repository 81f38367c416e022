// Scratch files for the fuzz targets: one private directory per process,
// on a memory file system where there is one, removed when the process ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzz {

// The path of name inside the process's scratch directory.
std::string ScratchPath(std::string_view name);

// Replaces the content of the file at path by the bytes; aborts when it cannot.
void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size);

// The whole content of the file at path; empty when it cannot be read.
std::string ReadFile(const std::string& path);

// Stops the fuzzer with a message when a property does not hold.
void Require(bool holds, const char* what);

}  // namespace fuzz
