// The quoting rule both directions share. An item in quotation marks runs
// to the closing mark; two marks in a row inside it stand for one, and
// commas, line ends and byte 26 inside it are data. Outside quotation
// marks, a byte 26 ends the file.
#pragma once

namespace ascii {

constexpr char Quote = '"';
constexpr char EndOfFile = 26;

// How the scans go through the bytes: Fast looks at as many bytes at a
// time as the machine allows (SSE2's 16; the item reader 32 where the CPU
// has AVX2, chosen at run time), Sse2 at 16 whatever the CPU has, Portable
// at one byte at a time. All give the same result; the narrower ones are
// there for machines without the wider and so that the tests can hold them
// against each other.
enum class Scanning { Fast, Sse2, Portable };

}  // namespace ascii
