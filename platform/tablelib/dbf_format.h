// The dBASE-family table and memo layouts, shared by the reader and the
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
constexpr int LanguageDriverOffset = 29;            // the code page's mark, 0 for none
constexpr int DescriptorSize = 32;
constexpr int NameSize = 11;                        // NUL-padded
constexpr int TypeOffset = 11;
constexpr int WidthOffset = 16;
constexpr int DecimalsOffset = 17;
constexpr std::uint8_t HeaderTerminator = 0x0D;
constexpr std::uint8_t EndOfFile = 0x1A;
constexpr std::uint8_t NotDeleted = ' ';
// The most fields of a table this library writes and reads back: GIS tools
// and the other readers take them, though dBASE III itself opens 128.
constexpr int MaxFields = 1024;
// The record length's 16 bits: GIS tables of many wide fields go beyond the
// 4,000 bytes of dBASE III itself.
constexpr int MaxRecordLength = 0xFFFF;
constexpr int MaxHeaderLength = FileHeaderSize + MaxFields * DescriptorSize + 1;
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

// The versions of the other kinds. Their headers begin like dBASE III's
// (date, count, header and record lengths at the same places); dBASE IV
// (0x03, 0x8B with memos), FoxPro 2 (0xF5) and Visual FoxPro (0x30, 0x32
// with V, Q or W fields) are also written.
constexpr std::uint8_t VersionDbase4 = 0x04;        // also dBASE 7, told apart by the layout
constexpr std::uint8_t VersionDbase4Memo = 0x8B;
constexpr std::uint8_t VersionDbase4Memo2 = 0x7B;
constexpr std::uint8_t VersionDbase4Sql = 0x43;
constexpr std::uint8_t VersionDbase4SqlSystem = 0x63;
constexpr std::uint8_t VersionDbase4SqlMemo = 0xCB;
constexpr std::uint8_t VersionDbase7Memo = 0x8C;
constexpr std::uint8_t VersionFoxBase = 0xFB;
constexpr std::uint8_t VersionFoxPro = 0xF5;
constexpr std::uint8_t VersionVisualFoxPro = 0x30;
constexpr std::uint8_t VersionVisualFoxProAuto = 0x31;
constexpr std::uint8_t VersionVisualFoxProVar = 0x32;
constexpr int FlagsOffset = 28;                     // Visual FoxPro: MemoFileFlag when a memo file exists
constexpr std::uint8_t MemoFileFlag = 0x02;
constexpr int VisualFoxProFlagsOffset = 18;         // in a descriptor: 0x01 hidden, 0x02 nullable
constexpr std::uint8_t FieldHidden = 0x01;
constexpr std::uint8_t FieldNullable = 0x02;
constexpr std::uint8_t FieldBinary = 0x04;
constexpr int DisplacementOffset = 12;  // Visual FoxPro: the field's place in a record
constexpr int BacklinkSize = 263;       // Visual FoxPro: the database container's path
constexpr char NullFlagsName[] = "_NullFlags";
constexpr std::uint8_t AlternativeTerminator = 0x0A;
constexpr std::uint8_t NulTerminator = 0x00;        // also written in the terminator's place
constexpr int MaxReadFields = 2048;                 // beyond what a 16-bit header length holds

// dBASE 7: a 68-byte file header (the language driver's name after the
// dBASE III part), 48-byte descriptors with 32-byte names.
namespace dbase7 {
constexpr int FileHeaderSize = 68;
constexpr int DescriptorSize = 48;
constexpr int NameSize = 32;
constexpr int TypeOffset = 32;
constexpr int WidthOffset = 33;
constexpr int DecimalsOffset = 34;
}  // namespace dbase7

// Memo files. dBASE III and IV (.dbt): block 0 is the header, its first 4
// bytes the next free block (little-endian); a dBASE III memo runs to the
// first 0x1A, a dBASE IV block begins FF FF 08 00 and a 32-bit length that
// counts those 8 bytes. FoxPro (.fpt): the next free block and the block
// size big-endian at 0 and 6; each memo begins with its type and length,
// both big-endian 32 bits.
namespace memo {
constexpr int Dbase3BlockSize = 512;
constexpr int Dbase4BlockSizeOffset = 20;           // 16 bits; 0 means 512
constexpr int HeaderSize = 512;
constexpr int DbaseVersionOffset = 16;
constexpr std::uint8_t EndMark = 0x1A;
constexpr int BlockHeaderSize = 8;
constexpr int FoxProBlockSizeOffset = 6;
constexpr int FoxProBlockSize = 64;      // what FoxPro itself gives a new file
constexpr std::uint32_t FoxProText = 1;  // the type of a memo of text
constexpr std::uint8_t Dbase4BlockMark[4] = {0xFF, 0xFF, 0x08, 0x00};
constexpr int ReferenceWidth = 10;                  // dBASE: ten digits; Visual FoxPro: 4 bytes
}  // namespace memo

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

inline std::uint64_t Get64(const std::uint8_t* at) {
  return Get32(at) | static_cast<std::uint64_t>(Get32(at + 4)) << 32;
}

inline void Put32Big(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value >> 24);
  at[1] = static_cast<std::uint8_t>(value >> 16);
  at[2] = static_cast<std::uint8_t>(value >> 8);
  at[3] = static_cast<std::uint8_t>(value);
}

inline std::uint32_t Get32Big(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) << 24 | static_cast<std::uint32_t>(at[1]) << 16 |
         static_cast<std::uint32_t>(at[2]) << 8 | at[3];
}

}  // namespace tablelib::dbf
