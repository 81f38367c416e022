#include "platform/tablelib/memo.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/staging/staging.h"
#include "platform/tablelib/dbf_format.h"
#include "platform/tablelib/errors.h"
#include "platform/tablelib/file_io.h"
#include "platform/tablelib/names.h"
#include "platform/tablelib/tablelib.h"

namespace tablelib {

namespace {

namespace memo_layout = dbf::memo;

// The block size of a new memo file of format.
std::uint32_t BlockSizeOf(MemoFormat format) {
  return format == MemoFormat::FoxPro ? memo_layout::FoxProBlockSize : memo_layout::Dbase3BlockSize;
}

// The bytes before a memo's text in its first block.
std::uint64_t PrefixOf(MemoFormat format) {
  return format == MemoFormat::Dbase3 ? 0 : memo_layout::BlockHeaderSize;
}

// A memo without its end mark is read no further than this.
constexpr std::size_t MaxUnmarkedMemo = 64u << 20;

std::size_t LastComponent(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

// The table path without its extension.
std::string BaseName(const std::string& table_path) {
  return table_path.substr(0, ExtensionDot(table_path));
}

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

// A regular file opened; 2 when there is none of that name.
int OpenRegular(const std::string& path, bool writable, MemoFile& memo) {
  int fd = -1;
  bool can_write = false;
  int error = Ok;
  if (writable) {
    error = OpenExistingFile(path, fd, can_write);
  } else {
    fd = Calls().open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0);
    if (fd < 0) error = errno == ENOENT ? FileNotFound : ErrorFromErrno(errno);
  }
  if (error != Ok) return error;
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    Calls().close(fd);
    return AccessDenied;
  }
  memo.fd = fd;
  memo.path = path;
  memo.size = static_cast<std::uint64_t>(info.st_size);
  memo.writable = can_write;
  return Ok;
}

// A file in the table's directory named base_name + extension in any case.
std::string FindAnyCase(const std::string& table_path, const std::string& wanted) {
  const std::size_t begin = LastComponent(table_path);
  const std::string directory = begin == 0 ? "." : table_path.substr(0, begin);
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return "";
  std::string found;
  while (const dirent* entry = ::readdir(dir)) {
    if (::strcasecmp(entry->d_name, wanted.c_str()) == 0) {
      found = table_path.substr(0, begin) + entry->d_name;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

// Reads what the header says; a failed read is an error, for the block
// size guessed would misread every memo.
int ReadHeader(MemoFile& memo) {
  std::uint8_t header[memo_layout::HeaderSize] = {};
  std::size_t got = 0;
  if (const int error = ReadAt(memo.fd, header, sizeof header, 0, got); error != Ok) return error;
  if (memo.format == MemoFormat::FoxPro) {
    // A block size of 0 allocates byte by byte.
    const std::uint32_t size =
        static_cast<std::uint32_t>(header[memo_layout::FoxProBlockSizeOffset]) << 8 |
        header[memo_layout::FoxProBlockSizeOffset + 1];
    memo.block_size = size == 0 ? 1 : size;
    memo.header_block = got >= 4 ? dbf::Get32Big(header) : 0;
    const std::uint64_t blocks = (memo.size + memo.block_size - 1) / memo.block_size;
    memo.next_block = memo.header_block;
    if (memo.next_block < blocks && blocks <= 0xFFFFFFFFu)
      memo.next_block = static_cast<std::uint32_t>(blocks);
    const std::uint32_t first = memo_layout::HeaderSize / memo.block_size;
    if (memo.next_block < first) memo.next_block = first;
    return Ok;
  }
  if (memo.format == MemoFormat::Dbase4) {
    const std::uint32_t size = dbf::Get16(&header[memo_layout::Dbase4BlockSizeOffset]);
    memo.block_size = size == 0 ? memo_layout::Dbase3BlockSize : size;
  }
  memo.header_block = got >= 4 ? dbf::Get32(header) : 0;
  memo.next_block = memo.header_block;
  const std::uint64_t blocks = (memo.size + memo.block_size - 1) / memo.block_size;
  if (memo.next_block < blocks && blocks <= 0xFFFFFFFFu)
    memo.next_block = static_cast<std::uint32_t>(blocks);
  if (memo.next_block == 0) memo.next_block = 1;
  return Ok;
}

std::string FileOf(const MemoFile& memo) { return memo.path.substr(LastComponent(memo.path)); }

[[gnu::format(printf, 3, 4)]] int Refuse(const MemoFile& memo, std::string& reason,
                                         const char* format, ...) {
  char text[256];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  reason = FileOf(memo) + ": " + text;
  return PageAddressError;
}

// count bytes at offset into text; the caller has checked they are in the file.
int ReadExactly(const MemoFile& memo, std::uint64_t offset, std::uint64_t count,
                std::string& text) {
  text.resize(static_cast<std::size_t>(count));
  std::size_t got = 0;
  const int error = ReadAt(memo.fd, text.data(), text.size(), offset, got);
  text.resize(got);
  return error;
}

// A dBASE III memo: the bytes up to the first 0x1A or the end of the file.
int ReadMarked(MemoFile& memo, std::uint64_t block, std::uint64_t offset, std::string& text,
               std::string& reason) {
  text.clear();
  char chunk[4096];
  while (offset < memo.size) {
    std::size_t got = 0;
    const int error = ReadAt(memo.fd, chunk, sizeof chunk, offset, got);
    if (error != Ok) return error;
    if (got == 0) break;
    if (const void* mark = std::memchr(chunk, memo_layout::EndMark, got)) {
      text.append(chunk, static_cast<std::size_t>(static_cast<const char*>(mark) - chunk));
      return Ok;
    }
    text.append(chunk, got);
    offset += got;
    if (text.size() > MaxUnmarkedMemo)
      return Refuse(memo, reason, "no end mark ends the memo of block %llu within %zu MiB",
                    static_cast<unsigned long long>(block), MaxUnmarkedMemo >> 20);
  }
  return Ok;
}

// The text's length of a dBASE IV memo whose data begins at data, from
// the length stated in its block header. By the usual layout that counts
// the 8 header bytes; some writers store the text's length alone. Such a
// memo's last 8 bytes, which the usual reading would leave behind, are
// text, where the usual layout leaves the end marks, zeros or the next
// memo's header behind the text: a stated length below 8, or 8 bytes
// there without a 0x1A, a NUL or a block mark, is the text's alone.
std::uint64_t TextLength(const MemoFile& memo, std::uint64_t data, std::uint64_t stated) {
  if (stated < memo_layout::BlockHeaderSize) return stated;
  const std::uint64_t usual = stated - memo_layout::BlockHeaderSize;
  std::uint8_t after[memo_layout::BlockHeaderSize] = {};
  std::size_t got = 0;
  if (data + stated > memo.size || ReadAt(memo.fd, after, sizeof after, data + usual, got) != Ok ||
      got < sizeof after)
    return usual;
  if (after[0] == 0xFF && after[1] == 0xFF && after[2] == 0x08 && after[3] == 0x00) return usual;
  for (std::uint8_t byte : after)
    if (byte == memo_layout::EndMark || byte == 0) return usual;
  return stated;
}

}  // namespace

std::string MemoFileName(const std::string& table_path, std::string_view extension) {
  return WithExtension(table_path, extension);
}

int OpenMemoFile(const std::string& table_path, bool fox_pro, bool dbase3, bool writable,
                 MemoFile& memo) {
  const std::string base = BaseName(table_path);
  const char* const order[2] = {fox_pro ? "fpt" : "dbt", fox_pro ? "dbt" : "fpt"};
  int first_error = Ok;
  std::string first_name;
  for (const char* extension : order) {
    const std::string lower = base + "." + extension;
    std::string candidates[3] = {lower, base + "." + Upper(extension), ""};
    candidates[2] = FindAnyCase(table_path, lower.substr(LastComponent(lower)));
    for (const std::string& candidate : candidates) {
      if (candidate.empty()) continue;
      const int error = OpenRegular(candidate, writable, memo);
      if (first_name.empty()) {
        first_name = MemoFileName(table_path, extension);
        first_error = error;
      }
      if (error == FileNotFound) continue;
      if (error != Ok) {
        memo.path = candidate;
        return error;
      }
      const bool fpt = std::strcmp(extension, "fpt") == 0;
      memo.format = fpt ? MemoFormat::FoxPro : dbase3 ? MemoFormat::Dbase3 : MemoFormat::Dbase4;
      if (const int header_error = ReadHeader(memo); header_error != Ok) {
        CloseMemoFile(memo);
        memo.path = candidate;
        return header_error;
      }
      return Ok;
    }
  }
  memo.path = first_name;
  return first_error == Ok ? FileNotFound : first_error;
}

int ReadMemo(MemoFile& memo, std::uint64_t block, std::string& text, std::string& reason) {
  MemoCursor cursor;
  const int error = StartMemo(memo, block, cursor, reason);
  if (error != Ok) return error;
  if (cursor.marked) return ReadMarked(memo, block, cursor.offset, text, reason);
  return ReadExactly(memo, cursor.offset, cursor.left, text);
}

int StartMemo(MemoFile& memo, std::uint64_t block, MemoCursor& cursor, std::string& reason) {
  cursor = MemoCursor{};
  const std::uint64_t block_size =
      memo.format == MemoFormat::Dbase3 ? memo_layout::Dbase3BlockSize : memo.block_size;
  const std::uint64_t offset = block * block_size;
  if (offset >= memo.size || offset / block_size != block)
    return Refuse(memo, reason, "memo block %llu lies outside the file (%llu bytes)",
                  static_cast<unsigned long long>(block),
                  static_cast<unsigned long long>(memo.size));
  cursor.done = false;
  cursor.offset = offset;
  cursor.marked = true;
  if (memo.format == MemoFormat::Dbase3) return Ok;
  if (offset < memo_layout::HeaderSize)
    return Refuse(memo, reason, "memo block %llu lies in the file's header",
                  static_cast<unsigned long long>(block));
  std::uint8_t head[memo_layout::BlockHeaderSize] = {};
  std::size_t got = 0;
  const int error = ReadAt(memo.fd, head, sizeof head, offset, got);
  if (error != Ok) return error;
  if (got < sizeof head)
    return Refuse(memo, reason, "the memo of block %llu is cut short by the end of the file",
                  static_cast<unsigned long long>(block));
  const std::uint64_t data = offset + memo_layout::BlockHeaderSize;
  std::uint64_t stated = 0;
  std::uint64_t length = 0;
  if (memo.format == MemoFormat::FoxPro) {
    stated = length = dbf::Get32Big(head + 4);
  } else if (head[0] == 0xFF && head[1] == 0xFF && head[2] == 0x08 && head[3] == 0x00) {
    stated = dbf::Get32(head + 4);
    length = TextLength(memo, data, stated);
  } else {
    // No dBASE IV mark: a dBASE III memo.
    return Ok;
  }
  if (data + length > memo.size)
    return Refuse(memo, reason,
                  "the memo of block %llu is %llu bytes long, past the end of the file",
                  static_cast<unsigned long long>(block), static_cast<unsigned long long>(stated));
  cursor.marked = false;
  cursor.offset = data;
  cursor.left = length;
  return Ok;
}

int NextMemoPiece(MemoFile& memo, MemoCursor& cursor, std::size_t piece, std::string& text) {
  text.clear();
  // A marked memo is looked through in reads that grow from a few KiB, the
  // first into a buffer of its own, so that a short one costs one short
  // read and no more than its bytes.
  char first[4096];
  std::size_t chunk = cursor.marked ? sizeof first : piece;
  while (!cursor.done && text.size() < piece) {
    std::uint64_t wanted = std::min(chunk, piece - text.size());
    if (!cursor.marked) wanted = std::min<std::uint64_t>(wanted, cursor.left);
    wanted = std::min<std::uint64_t>(wanted, memo.size - std::min(memo.size, cursor.offset));
    const std::size_t at = text.size();
    const bool into_first = cursor.marked && at == 0 && wanted <= sizeof first;
    if (!into_first) text.resize(at + static_cast<std::size_t>(wanted));
    char* const bytes = into_first ? first : text.data() + at;
    std::size_t got = 0;
    const int error = ReadAt(memo.fd, bytes, static_cast<std::size_t>(wanted), cursor.offset, got);
    std::size_t kept = got;
    // The end of the file ends a memo too.
    cursor.done = got == 0;
    if (cursor.marked) {
      if (const void* mark = std::memchr(bytes, memo_layout::EndMark, got)) {
        kept = static_cast<std::size_t>(static_cast<const char*>(mark) - bytes);
        cursor.done = true;
      }
      chunk = std::min(piece, 2 * chunk);
    } else {
      cursor.left -= got;
      cursor.done = cursor.done || cursor.left == 0;
    }
    if (into_first) {
      text.assign(first, kept);
    } else {
      text.resize(at + kept);
    }
    if (error != Ok) return error;
    cursor.offset += got;
  }
  return Ok;
}

MemoFormat MemoFormatOf(int kind) {
  if (kind == TableKindFoxPro || kind == TableKindVisualFoxPro) return MemoFormat::FoxPro;
  return kind == TableKindDbase4 ? MemoFormat::Dbase4 : MemoFormat::Dbase3;
}

int OpenMemoFileAt(const std::string& file, MemoFormat format, bool writable, MemoFile& memo) {
  memo = MemoFile{};
  const int error = OpenRegular(file, writable, memo);
  if (error != Ok) return error;
  // The file is the table's own new one: its memos end where the file does.
  memo.format = format;
  memo.block_size = BlockSizeOf(format);
  const std::uint64_t blocks = (memo.size + memo.block_size - 1) / memo.block_size;
  const std::uint32_t first = memo_layout::HeaderSize / memo.block_size;
  memo.next_block = blocks < first ? first : static_cast<std::uint32_t>(blocks);
  return Ok;
}

int CreateMemoFile(const std::string& file, MemoFormat format, MemoFile& memo) {
  memo = MemoFile{};
  memo.path = file;
  memo.format = format;
  memo.block_size = BlockSizeOf(format);
  memo.fd = staging::OpenTemporary(file, O_RDWR);
  if (memo.fd < 0) return ErrorFromErrno(errno);
  std::uint8_t header[memo_layout::HeaderSize] = {};
  memo.next_block = memo_layout::HeaderSize / memo.block_size;
  memo.header_block = memo.next_block;
  if (format == MemoFormat::FoxPro) {
    dbf::Put32Big(header, memo.next_block);
    header[memo_layout::FoxProBlockSizeOffset + 1] = static_cast<std::uint8_t>(memo.block_size);
  } else {
    dbf::Put32(header, memo.next_block);
    if (format == MemoFormat::Dbase3) header[memo_layout::DbaseVersionOffset] = dbf::VersionDbase3;
    if (format == MemoFormat::Dbase4)
      dbf::Put16(&header[memo_layout::Dbase4BlockSizeOffset], memo.block_size);
  }
  const int error = WriteAt(memo.fd, header, sizeof header, 0);
  memo.size = sizeof header;
  memo.writable = true;
  return error;
}

int AppendMemo(MemoFile& memo, std::string_view text, std::uint32_t& block) {
  int error = BeginMemo(memo);
  if (error == Ok) error = AppendMemoPiece(memo, text);
  if (error == Ok) error = EndMemo(memo, block);
  return error;
}

int BeginMemo(MemoFile& memo) {
  if (!memo.writable) return AccessDenied;
  memo.streamed = 0;
  return Ok;
}

int AppendMemoPiece(MemoFile& memo, std::string_view piece) {
  const std::uint64_t prefix = PrefixOf(memo.format);
  const std::uint64_t size = prefix + memo.streamed + piece.size() + 2;
  const std::uint64_t blocks = (size + memo.block_size - 1) / memo.block_size;
  // Block numbers are ten digits and 32 bits, and a stated length 32 bits.
  if (memo.next_block + blocks > 0xFFFFFFFFu || size > 0xFFFFFFFFu) return PageAddressError;
  const std::uint64_t offset =
      std::uint64_t{memo.next_block} * memo.block_size + prefix + memo.streamed;
  const int error = WriteAt(memo.fd, piece.data(), piece.size(), offset);
  if (error != Ok) return error;
  memo.streamed += piece.size();
  return Ok;
}

int EndMemo(MemoFile& memo, std::uint32_t& block) {
  block = 0;
  if (memo.streamed == 0) return Ok;
  const bool dbase3 = memo.format == MemoFormat::Dbase3;
  const std::uint64_t prefix = PrefixOf(memo.format);
  const std::uint64_t size = prefix + memo.streamed + (dbase3 ? 2 : 0);
  const std::uint64_t blocks = (size + memo.block_size - 1) / memo.block_size;
  const std::uint64_t offset = std::uint64_t{memo.next_block} * memo.block_size;
  // The block's head, where the layout has one.
  std::uint8_t head[memo_layout::BlockHeaderSize] = {};
  if (memo.format == MemoFormat::Dbase4) {
    std::memcpy(head, memo_layout::Dbase4BlockMark, sizeof memo_layout::Dbase4BlockMark);
    dbf::Put32(head + 4, static_cast<std::uint32_t>(memo.streamed + prefix));
  } else if (memo.format == MemoFormat::FoxPro) {
    dbf::Put32Big(head, memo_layout::FoxProText);
    dbf::Put32Big(head + 4, static_cast<std::uint32_t>(memo.streamed));
  }
  int error = prefix > 0 ? WriteAt(memo.fd, head, sizeof head, offset) : Ok;
  if (error != Ok) return error;
  // dBASE III's end mark, then zeros to the end of the last block.
  std::uint8_t tail[memo_layout::Dbase3BlockSize + 2] = {memo_layout::EndMark,
                                                         memo_layout::EndMark};
  if (!dbase3) tail[0] = tail[1] = 0;
  const std::size_t tail_size =
      static_cast<std::size_t>(blocks * memo.block_size - memo.streamed - prefix);
  error = WriteAt(memo.fd, tail, tail_size, offset + prefix + memo.streamed);
  if (error != Ok) return error;
  block = memo.next_block;
  memo.next_block += static_cast<std::uint32_t>(blocks);
  memo.size = std::uint64_t{memo.next_block} * memo.block_size;
  memo.streamed = 0;
  memo.changed = true;
  return Ok;
}

int WriteMemoHeader(int fd, MemoFormat format, std::uint32_t next_block) {
  std::uint8_t next[4];
  if (format == MemoFormat::FoxPro) {
    dbf::Put32Big(next, next_block);
  } else {
    dbf::Put32(next, next_block);
  }
  return WriteAt(fd, next, sizeof next, 0);
}

int CloseMemoFile(MemoFile& memo) {
  int error = Ok;
  if (memo.fd >= 0 && memo.changed) error = WriteMemoHeader(memo.fd, memo.format, memo.next_block);
  if (memo.fd >= 0 && Calls().close(memo.fd) != 0 && error == Ok) error = ErrorFromErrno(errno);
  memo = MemoFile{};
  return error;
}

}  // namespace tablelib
