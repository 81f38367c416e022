// The quoting rule both directions share. An item in quotation marks runs
// to the closing mark; two marks in a row inside it stand for one, and
// commas, line ends and byte 26 inside it are data. Outside quotation
// marks, a byte 26 ends the file.
#pragma once

#include <vector>

namespace ascii {

constexpr char Quote = '"';
constexpr char EndOfFile = 26;

// How the scans of both directions go through the bytes: 32 at a time
// (AVX2, only where the CPU has it), 16 (SSE2) or one. Every scan gives the
// same result; the narrower ones are there for machines without the wider
// and so that the tests can hold them against each other.
enum class Scan : unsigned char { Avx2, Sse2, Portable };

// The scans this machine runs, widest first and Portable last: the one
// choice of scan, made once at run time.
inline const std::vector<Scan>& Scans() {
  static const std::vector<Scan> scans = [] {
    std::vector<Scan> found;
#if defined(__SSE2__)
    if (__builtin_cpu_supports("avx2")) found.push_back(Scan::Avx2);
    found.push_back(Scan::Sse2);
#endif
    found.push_back(Scan::Portable);
    return found;
  }();
  return scans;
}
// The scan every reader and plan takes unless told another.
inline Scan FastestScan() { return Scans().front(); }

}  // namespace ascii
