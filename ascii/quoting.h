// The quoting rule both directions share. An item in quotation marks runs
// to the closing mark; two marks in a row inside it stand for one, and
// commas, line ends and byte 26 inside it are data. Outside quotation
// marks, a byte 26 ends the file.
#pragma once

namespace ascii {

constexpr char Quote = '"';
constexpr char EndOfFile = 26;

// How the scans go through the bytes: Fast looks at 16 bytes at a time
// where the machine allows it (SSE2), Portable at one byte at a time. Both
// give the same result; Portable is there for machines without SSE2 and so
// that the tests can hold the two against each other.
enum class Scanning { Fast, Portable };

}  // namespace ascii
