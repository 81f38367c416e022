// The dBASE III and dBASE II table layouts, shared by the reader and the
// writer. Numbers in a table file are little-endian and are encoded byte by
// byte, never by copying a struct.
#pragma once

#include <cstdint>

namespace tablelib::dbf {

// dBASE III: a 32-byte file header, one 32-byte descriptor per field, the
// terminator 0x0D, the records from the header length on, one 0x1A at the end.
constexpr std::uint8_t VersionDbase3 = 0x03;
constexpr std::uint8_t VersionDbase2 = 0x02;
constexpr std::uint8_t MemoBit = 0x80;              // set when a memo field exists
constexpr std::uint8_t IgnoredVersionBits = 0x90;   // memo bits, ignored when reading
constexpr int FileHeaderSize = 32;
constexpr int DateOffset = 1;                       // YY since 1900, MM, DD
constexpr int RecordCountOffset = 4;                // 32 bits
constexpr int HeaderLengthOffset = 8;               // 16 bits
constexpr int RecordLengthOffset = 10;              // 16 bits
constexpr int DescriptorSize = 32;
constexpr int NameSize = 11;                        // NUL-padded
constexpr int TypeOffset = 11;
constexpr int WidthOffset = 16;
constexpr int DecimalsOffset = 17;
constexpr std::uint8_t HeaderTerminator = 0x0D;
constexpr std::uint8_t EndOfFile = 0x1A;
constexpr std::uint8_t NotDeleted = ' ';
constexpr int MaxFields = 128;
constexpr int MaxRecordLength = 4096;
constexpr int MaxHeaderLength = 4130;
constexpr std::int64_t MaxRecordCount = 0xFFFFFFFF;

// dBASE II: a fixed 521-byte header holding room for 32 descriptors of 16
// bytes; a descriptor whose first byte is 0x0D ends the list early.
namespace dbase2 {
constexpr int RecordCountOffset = 1;                // 16 bits
constexpr int DateOffset = 3;                       // MM, DD, YY
constexpr int RecordLengthOffset = 6;               // 16 bits
constexpr int FirstDescriptor = 8;
constexpr int DescriptorSize = 16;
constexpr int TypeOffset = 11;
constexpr int WidthOffset = 12;
constexpr int DecimalsOffset = 15;
constexpr int MaxFields = 32;
constexpr int HeaderLength = 521;
constexpr int MaxRecordLength = 1000;
}  // namespace dbase2

inline void Put16(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

inline void Put32(std::uint8_t* at, std::uint32_t value) {
  Put16(at, value);
  Put16(at + 2, value >> 16);
}

inline std::uint32_t Get16(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8;
}

inline std::uint32_t Get32(const std::uint8_t* at) { return Get16(at) | Get16(at + 2) << 16; }

}  // namespace tablelib::dbf
