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

#include "platform/tablelib/dbf_format.h"
#include "platform/tablelib/errors.h"
#include "platform/staging/staging.h"
#include "platform/tablelib/file_io.h"

namespace tablelib {

namespace {

namespace memo_layout = dbf::memo;

// A memo without its end mark is read no further than this.
constexpr std::size_t MaxUnmarkedMemo = 64u << 20;

std::size_t LastComponent(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

// The table path without the extension of its last component.
std::string BaseName(const std::string& table_path) {
  const std::size_t begin = LastComponent(table_path);
  const std::size_t dot = table_path.rfind('.');
  return dot == std::string::npos || dot < begin ? table_path : table_path.substr(0, dot);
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
    const std::uint32_t size = static_cast<std::uint32_t>(header[memo_layout::FoxProBlockSizeOffset]) << 8 |
                               header[memo_layout::FoxProBlockSizeOffset + 1];
    memo.block_size = size == 0 ? 1 : size;
    return Ok;
  }
  memo.next_block = got >= 4 ? dbf::Get32(header) : 1;
  const std::uint64_t blocks =
      (memo.size + memo_layout::Dbase3BlockSize - 1) / memo_layout::Dbase3BlockSize;
  if (memo.next_block < blocks && blocks <= 0xFFFFFFFFu) memo.next_block = static_cast<std::uint32_t>(blocks);
  if (memo.next_block == 0) memo.next_block = 1;
  if (memo.format == MemoFormat::Dbase4) {
    const std::uint32_t size = dbf::Get16(&header[memo_layout::Dbase4BlockSizeOffset]);
    memo.block_size = size == 0 ? memo_layout::Dbase3BlockSize : size;
  }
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
int ReadExactly(const MemoFile& memo, std::uint64_t offset, std::uint64_t count, std::string& text) {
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

}  // namespace

std::string MemoFileName(const std::string& table_path, std::string_view extension) {
  const std::string base = BaseName(table_path);
  bool lower = false;
  for (std::size_t i = LastComponent(base); i < base.size(); ++i)
    lower = lower || (base[i] >= 'a' && base[i] <= 'z');
  // The table's own extension counts too: "SALES.dbf" holds lower-case letters.
  for (std::size_t i = base.size(); i < table_path.size(); ++i)
    lower = lower || (table_path[i] >= 'a' && table_path[i] <= 'z');
  return base + "." + (lower ? std::string(extension) : Upper(extension));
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
  const std::uint64_t block_size = memo.format == MemoFormat::Dbase3 ? memo_layout::Dbase3BlockSize
                                                                     : memo.block_size;
  const std::uint64_t offset = block * block_size;
  if (offset >= memo.size || offset / block_size != block)
    return Refuse(memo, reason, "memo block %llu lies outside the file (%llu bytes)",
                  static_cast<unsigned long long>(block), static_cast<unsigned long long>(memo.size));
  if (memo.format == MemoFormat::Dbase3) return ReadMarked(memo, block, offset, text, reason);
  if (offset < memo_layout::HeaderSize && memo.format == MemoFormat::FoxPro)
    return Refuse(memo, reason, "memo block %llu lies in the file's header",
                  static_cast<unsigned long long>(block));
  std::uint8_t head[memo_layout::BlockHeaderSize] = {};
  std::size_t got = 0;
  int error = ReadAt(memo.fd, head, sizeof head, offset, got);
  if (error != Ok) return error;
  if (got < sizeof head)
    return Refuse(memo, reason, "the memo of block %llu is cut short by the end of the file",
                  static_cast<unsigned long long>(block));
  const std::uint64_t data = offset + memo_layout::BlockHeaderSize;
  if (memo.format == MemoFormat::FoxPro) {
    const std::uint64_t length = dbf::Get32Big(head + 4);
    if (data + length > memo.size)
      return Refuse(memo, reason, "the memo of block %llu is %llu bytes long, past the end of the file",
                    static_cast<unsigned long long>(block), static_cast<unsigned long long>(length));
    return ReadExactly(memo, data, length, text);
  }
  // dBASE IV: FF FF 08 00 and a length that counts the 8 bytes; a block
  // without that mark is a dBASE III memo.
  if (!(head[0] == 0xFF && head[1] == 0xFF && head[2] == 0x08 && head[3] == 0x00))
    return ReadMarked(memo, block, offset, text, reason);
  const std::uint64_t length = dbf::Get32(head + 4);
  if (length < memo_layout::BlockHeaderSize)
    return Refuse(memo, reason, "the memo of block %llu has the length %llu, shorter than its header",
                  static_cast<unsigned long long>(block), static_cast<unsigned long long>(length));
  if (offset + length > memo.size)
    return Refuse(memo, reason, "the memo of block %llu is %llu bytes long, past the end of the file",
                  static_cast<unsigned long long>(block), static_cast<unsigned long long>(length));
  return ReadExactly(memo, data, length - memo_layout::BlockHeaderSize, text);
}

int OpenMemoFileAt(const std::string& file, bool writable, MemoFile& memo) {
  memo = MemoFile{};
  const int error = OpenRegular(file, writable, memo);
  if (error != Ok) return error;
  // The file is the table's own new one: its memos end where the file does.
  memo.format = MemoFormat::Dbase3;
  const std::uint64_t blocks =
      (memo.size + memo_layout::Dbase3BlockSize - 1) / memo_layout::Dbase3BlockSize;
  memo.next_block = blocks < 1 ? 1 : static_cast<std::uint32_t>(blocks);
  return Ok;
}

int CreateMemoFile(const std::string& file, MemoFile& memo) {
  memo = MemoFile{};
  memo.path = file;
  memo.fd = staging::OpenTemporary(file, O_RDWR);
  if (memo.fd < 0) return ErrorFromErrno(errno);
  std::uint8_t header[memo_layout::HeaderSize] = {};
  dbf::Put32(header, 1);
  header[memo_layout::DbaseVersionOffset] = dbf::VersionDbase3;
  const int error = WriteAt(memo.fd, header, sizeof header, 0);
  memo.size = sizeof header;
  memo.writable = true;
  return error;
}

int AppendMemo(MemoFile& memo, std::string_view text, std::uint32_t& block) {
  if (!memo.writable) return AccessDenied;
  const std::uint64_t size = text.size() + 2;
  const std::uint64_t blocks = (size + memo_layout::Dbase3BlockSize - 1) / memo_layout::Dbase3BlockSize;
  // Block numbers are ten digits and 32 bits.
  if (memo.next_block + blocks > 0xFFFFFFFFu) return PageAddressError;
  const std::uint64_t offset = std::uint64_t{memo.next_block} * memo_layout::Dbase3BlockSize;
  int error = WriteAt(memo.fd, text.data(), text.size(), offset);
  // The end mark, then zeros to the end of the last block.
  std::uint8_t tail[memo_layout::Dbase3BlockSize + 2] = {memo_layout::EndMark, memo_layout::EndMark};
  const std::size_t tail_size =
      static_cast<std::size_t>(blocks * memo_layout::Dbase3BlockSize - text.size());
  if (error == Ok) error = WriteAt(memo.fd, tail, tail_size, offset + text.size());
  if (error != Ok) return error;
  block = memo.next_block;
  memo.next_block += static_cast<std::uint32_t>(blocks);
  memo.size = std::uint64_t{memo.next_block} * memo_layout::Dbase3BlockSize;
  memo.changed = true;
  return Ok;
}

int CloseMemoFile(MemoFile& memo) {
  int error = Ok;
  if (memo.fd >= 0 && memo.changed) {
    std::uint8_t next[4];
    dbf::Put32(next, memo.next_block);
    error = WriteAt(memo.fd, next, sizeof next, 0);
  }
  if (memo.fd >= 0 && Calls().close(memo.fd) != 0 && error == Ok) error = ErrorFromErrno(errno);
  memo = MemoFile{};
  return error;
}

}  // namespace tablelib
