// A small tool over the table library for the interop tests.
//
//   table_tool dump TABLE     prints the table as one JSON object: kind,
//                             memo flag, count, record length, date, fields
//                             and every record (deletion flag, then each field
//                             got by name); each byte is one character U+0000
//                             to U+00FF. On an error: {"error": N}.
//   table_tool text TABLE     the same with each field's text by type
//                             (DbFieldText, by position) and the memo state;
//                             a value refused gives "<error N: reason>".
//   table_tool make TABLE     reads lines from stdin and builds a table the
//                             way LOADTAB does (create, close, reopen in mode 0,
//                             append):
//                               field NAME TYPE WIDTH DECIMALS
//                               row FLAG_HEX NAME VALUE_HEX NAME VALUE_HEX ...
//                             A value of an M field is stored as a memo.
//                             Exit status 0, or 1 with the error on stderr.
//   table_tool make TABLE N   the same, stopped as a kill would stop it at
//                             the library's N-th file write: that write is
//                             not made, the table and memo files as they
//                             stand are copied to TABLE and its .dbt, and
//                             the tool exits with status 3 (when the run
//                             ended with fewer writes, it ends as `make`
//                             does and says how many it made on stderr). The files are told
//                             apart by name, so that it does not matter
//                             where the library builds them.
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/tablelib/file_io.h"
#include "platform/tablelib/memo.h"
#include "platform/tablelib/tablelib.h"

namespace {

using namespace tablelib;

void PrintJsonString(const std::string& text) {
  std::putchar('"');
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      std::printf("\\%c", c);
    } else if (c < 0x20 || c >= 0x7F) {
      std::printf("\\u%04x", c);
    } else {
      std::putchar(c);
    }
  }
  std::putchar('"');
}

int Dump(const std::string& path, bool by_type) {
  int handle = 0, error = 0, kind = TableKindDbase3;
  DbOpen(handle, error, path, kind, OpenExisting);
  if (error != Ok) {
    std::printf("{\"error\": %d, \"reason\": ", error);
    PrintJsonString(DbLastReason());
    std::printf("}\n");
    return 0;
  }
  int memo = 0, field_count = 0, length = 0;
  std::int64_t count = 0;
  std::string date;
  DbInfo(handle, error, kind, memo, count, field_count, length, date);
  std::printf("{\"kind\": %d, \"memo\": %d, \"count\": %lld, \"length\": %d, \"date\": ", kind,
              memo, static_cast<long long>(count), length);
  PrintJsonString(date);
  std::printf(", \"fields\": [");
  std::vector<std::string> names;
  for (int i = 1; i <= field_count; ++i) {
    int number = i, width = 0, decimals = 0;
    std::string name, type;
    DbFieldInfo(handle, error, number, name, type, width, decimals);
    names.push_back(name);
    std::printf("%s[", i > 1 ? ", " : "");
    PrintJsonString(name);
    std::printf(", ");
    PrintJsonString(type);
    std::printf(", %d, %d]", width, decimals);
  }
  int memo_state = 0;
  std::string memo_path;
  DbMemoInfo(handle, error, memo_state, memo_path);
  std::printf("], \"memo_state\": %d, \"records\": [", memo_state);
  std::string buffer;
  int read_error = Ok;
  for (std::int64_t n = 1; n <= count; ++n) {
    DbReadRecord(handle, read_error, n, buffer);
    if (read_error != Ok) break;
    std::printf("%s[", n > 1 ? ", " : "");
    PrintJsonString(buffer.substr(0, 1));
    for (std::size_t i = 0; i < names.size(); ++i) {
      int number = 0;
      std::string name = names[i], value;
      if (by_type) {
        DbFieldText(handle, error, static_cast<int>(i) + 1, buffer, value);
        if (error != Ok) value = "<error " + std::to_string(error) + ": " + DbLastReason() + ">";
      } else {
        DbGetField(handle, error, number, name, value, buffer);
        if (error != Ok) value = "<error " + std::to_string(error) + ">";
      }
      std::printf(", ");
      PrintJsonString(value);
    }
    std::printf("]");
  }
  std::printf("], \"read_error\": %d}\n", read_error);
  DbClose(handle, error, CloseWrite);
  return 0;
}

std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::strtol(hex.substr(i, 2).c_str(), nullptr, 16));
  return bytes;
}

int Fail(const char* what, int error) {
  std::fprintf(stderr, "table_tool: %s gave error %d\n", what, error);
  return 1;
}

int Make(const std::string& path) {
  int handle = 0, error = 0, scratch = 0, kind = TableKindDbase3;
  DbOpen(handle, error, path, kind, CreateReplacingExisting);
  if (error != Ok) return Fail("create", error);
  std::vector<std::string> rows;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "field") {
      std::string name, type;
      int width = 0, decimals = 0;
      words >> name >> type >> width >> decimals;
      DbAddField(handle, error, 0, name, type, width, decimals);
      if (error != Ok) return Fail("field", error);
    } else if (word == "row") {
      rows.push_back(line);
    }
  }
  DbEndStructure(handle, error);
  DbClose(handle, scratch, CloseWrite);
  if (error != Ok) return Fail("end of structure", error);
  DbOpen(handle, error, path, kind, OpenExisting);
  if (error != Ok) return Fail("reopen", error);
  int memo = 0, field_count = 0, length = 0;
  std::int64_t count = 0;
  std::string date;
  DbInfo(handle, error, kind, memo, count, field_count, length, date);
  for (const std::string& row : rows) {
    std::istringstream words(row.substr(3));
    std::string flag, name, value;
    words >> flag;
    std::string buffer(static_cast<std::size_t>(length), ' ');
    buffer[0] = FromHex(flag)[0];
    while (words >> name >> value) {
      int number = 0, width = 0, decimals = 0;
      std::string found = name, type;
      DbFieldInfo(handle, error, number, found, type, width, decimals);
      if (type == "M") {
        DbPutMemo(handle, error, 0, name, FromHex(value), buffer);
      } else {
        DbPutField(handle, error, 0, name, FromHex(value), buffer);
      }
      if (error != Ok) return Fail(name.c_str(), error);
    }
    DbWriteRecord(handle, error, 0, buffer);
    if (error != Ok) return Fail("append", error);
  }
  DbClose(handle, error, CloseWrite);
  return error == Ok ? 0 : Fail("close", error);
}

// The stop of `make TABLE N`.
std::string StopTable;
long StopAt = 0;
long Writes = 0;
std::set<int> WrittenFiles;

void CopyAsItStands(int fd, const std::string& to) {
  std::string bytes;
  char chunk[65536];
  for (off_t at = 0;;) {
    const ssize_t got = ::pread(fd, chunk, sizeof chunk, at);
    if (got <= 0) break;
    bytes.append(chunk, static_cast<std::size_t>(got));
    at += got;
  }
  const std::string temp = to + ".stopped";
  if (std::FILE* file = std::fopen(temp.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    std::rename(temp.c_str(), to.c_str());
  }
}

ssize_t StoppingWrite(int fd, const void* bytes, std::size_t count, off_t offset) {
  if (++Writes < StopAt) {
    WrittenFiles.insert(fd);
    return ::pwrite(fd, bytes, count, offset);
  }
  for (int written : WrittenFiles) {
    char link[64];
    char target[4096] = {};
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", written);
    if (::readlink(link, target, sizeof target - 1) < 0) continue;
    const bool memo = ::strcasestr(std::strrchr(target, '/'), ".dbt") != nullptr;
    CopyAsItStands(written, memo ? MemoFileName(StopTable, "dbt") : StopTable);
  }
  std::fflush(nullptr);
  ::_exit(3);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "make") {
    StopTable = argv[2];
    StopAt = std::atol(argv[3]);
    Calls().pwrite = StoppingWrite;
    const int status = Make(argv[2]);
    std::fprintf(stderr, "%ld writes\n", Writes);
    return status;
  }
  if (argc == 3 && std::string(argv[1]) == "dump") return Dump(argv[2], false);
  if (argc == 3 && std::string(argv[1]) == "text") return Dump(argv[2], true);
  if (argc == 3 && std::string(argv[1]) == "make") return Make(argv[2]);
  std::fprintf(stderr, "usage: table_tool dump|text|make TABLE\n");
  return 2;
}
