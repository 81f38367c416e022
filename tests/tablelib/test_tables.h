// Helpers of the table library's tests: a fresh directory per test, tables
// made through the library, and files read and written as bytes.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/tablelib/file_io.h"
#include "platform/tablelib/tablelib.h"

namespace tablelib::testing {

struct FieldSpec {
  const char* name;
  const char* type;
  int width;
  int decimals;
};

// "F" and a number, built in place (GCC 12 warns on the temporary concatenation).
inline std::string FieldName(int number) {
  std::string name = "F";
  name += std::to_string(number);
  return name;
}

inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// An open that refuses to write, as on a file without write permission.
inline int OpenWithoutWriting(const char* path, int flags, mode_t mode) {
  if ((flags & O_ACCMODE) != O_RDONLY) {
    errno = EACCES;
    return -1;
  }
  return ::open(path, flags, mode);
}

// A pwrite that fails with err once writes_left writes have gone through.
struct WriteFailure {
  static inline int writes_left = 0;
  static inline int err = ENOSPC;
  // Puts the failing pwrite in place of the file calls' own.
  static void After(int writes_allowed, int error) {
    writes_left = writes_allowed;
    err = error;
    Calls().pwrite = Pwrite;
  }
  static ssize_t Pwrite(int fd, const void* bytes, std::size_t count, off_t offset) {
    if (writes_left-- <= 0) {
      errno = err;
      return -1;
    }
    return ::pwrite(fd, bytes, count, offset);
  }
};

// Each test gets an empty directory and a clean environment, and the file
// calls are put back afterwards.
class TableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("DBFILES");
    ::unsetenv("DBPOOL");
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           ("tablelib-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" +
            info->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    Calls() = DefaultFileCalls();
    for (int handle : open_handles_) {
      int error = 0;
      DbClose(handle, error, CloseWrite);
    }
    std::filesystem::remove_all(dir_);
    ::unsetenv("DBFILES");
    ::unsetenv("DBPOOL");
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // Opens and remembers the handle, so that a failing test still closes it.
  int Open(const std::string& name, int mode, int& error, int kind = TableKindDbase3) {
    int handle = 0;
    DbOpen(handle, error, Path(name), kind, mode);
    if (error == Ok) open_handles_.push_back(handle);
    return handle;
  }

  void Close(int handle, int& error) {
    DbClose(handle, error, CloseWrite);
    std::erase(open_handles_, handle);
  }

  // A table open for records with the given fields; 0 on failure.
  int CreateOpen(const std::string& name, const std::vector<FieldSpec>& fields,
                 int kind = TableKindDbase3) {
    int error = 0;
    const int handle = Open(name, CreateReplacingExisting, error, kind);
    EXPECT_EQ(error, Ok) << name;
    for (const FieldSpec& f : fields) {
      DbAddField(handle, error, 0, f.name, f.type, f.width, f.decimals);
      EXPECT_EQ(error, Ok) << f.name;
    }
    DbEndStructure(handle, error);
    EXPECT_EQ(error, Ok);
    return error == Ok ? handle : 0;
  }

  // Creates, fills with records (whole record texts) and closes a table.
  void MakeTable(const std::string& name, const std::vector<FieldSpec>& fields,
                 const std::vector<std::string>& records) {
    const int handle = CreateOpen(name, fields);
    int error = 0;
    for (const std::string& record : records) {
      DbWriteRecord(handle, error, 0, record);
      EXPECT_EQ(error, Ok);
    }
    Close(handle, error);
    EXPECT_EQ(error, Ok);
  }

  std::filesystem::path dir_;
  std::vector<int> open_handles_;
};

}  // namespace tablelib::testing
