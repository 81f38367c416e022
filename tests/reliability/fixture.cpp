#include "tests/reliability/fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "dumptab/dumptab.h"
#include "loadtab/loadtab.h"
#include "platform/console/headless.h"
#include "platform/tablelib/file_io.h"

namespace reliability {

namespace {

long long WriteBudget = -1;
bool RefuseWritable = false;

ssize_t BudgetedPwrite(int fd, const void* bytes, std::size_t count, off_t offset) {
  if (WriteBudget >= 0) {
    if (static_cast<long long>(count) > WriteBudget) {
      errno = ENOSPC;
      return -1;
    }
    WriteBudget -= static_cast<long long>(count);
  }
  return ::pwrite(fd, bytes, count, offset);
}

int RefusingOpen(const char* path, int flags, mode_t mode) {
  if (RefuseWritable && (flags & O_ACCMODE) == O_RDWR && (flags & O_CREAT) == 0) {
    errno = EACCES;
    return -1;
  }
  return ::open(path, flags, mode);
}

int Main(int (*main)(int, const char* const*), const char* name, std::vector<std::string> args) {
  std::vector<const char*> argv{name};
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  return main(static_cast<int>(argv.size()) - 1, argv.data());
}

}  // namespace

std::string TableBytes(const std::vector<Field>& fields, const std::vector<std::string>& records,
                       long header_count) {
  int record_length = 1;
  for (const Field& f : fields) record_length += f.width;
  const int header_length = 32 + 32 * static_cast<int>(fields.size()) + 1;
  const long count = header_count < 0 ? static_cast<long>(records.size()) : header_count;
  std::string bytes(32, '\0');
  bytes[0] = 3;
  bytes[1] = 124;
  bytes[2] = 6;
  bytes[3] = 30;
  for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>((count >> (8 * i)) & 0xFF);
  bytes[8] = static_cast<char>(header_length & 0xFF);
  bytes[9] = static_cast<char>(header_length >> 8);
  bytes[10] = static_cast<char>(record_length & 0xFF);
  bytes[11] = static_cast<char>(record_length >> 8);
  for (const Field& f : fields) {
    std::string descriptor(32, '\0');
    descriptor.replace(0, f.name.size(), f.name);
    descriptor[11] = f.type;
    descriptor[16] = static_cast<char>(f.width);
    bytes += descriptor;
  }
  bytes += '\r';
  for (const std::string& r : records) bytes += r;
  bytes += '\x1a';
  return bytes;
}

std::string Definition(std::initializer_list<std::string_view> field_lines) {
  std::string text = "Definition file\r\nline 2\r\nline 3\r\nline 4\r\n";
  for (std::string_view line : field_lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

void FailWritesAfter(long long bytes) {
  WriteBudget = bytes;
  tablelib::Calls().pwrite = BudgetedPwrite;
}

void RefuseWritableOpens(bool refuse) {
  RefuseWritable = refuse;
  tablelib::Calls().open = RefusingOpen;
}

void RestoreFileCalls() {
  WriteBudget = -1;
  RefuseWritable = false;
  tablelib::Calls() = tablelib::DefaultFileCalls();
}

void Run::SetUp() {
  ::unsetenv("DBPOOL");
  ::unsetenv("DBFILES");
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string pattern = (std::filesystem::temp_directory_path() /
                         (std::string("reliability-") + info->name() + "-XXXXXX"))
                            .string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  dir = pattern;
  home_ = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  console::headless::Reset();
}

void Run::TearDown() {
  RestoreFileCalls();
  std::filesystem::current_path(home_);
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

void Run::Write(const std::string& name, std::string_view bytes) {
  std::ofstream(name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Run::Read(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool Run::Exists(const std::string& name) { return std::filesystem::exists(name); }

void Run::Type(std::initializer_list<console::Key> keys) {
  for (console::Key key : keys) {
    console::headless::PushPause();
    console::headless::PushKey(key);
  }
}

void Run::Type(std::string_view text) {
  for (unsigned char c : text) Type({console::keys::Char(c)});
}

int Run::Loadtab(std::vector<std::string> args) { return Main(loadtab::Main, "loadtab", std::move(args)); }
int Run::Dumptab(std::vector<std::string> args) { return Main(dumptab::Main, "dumptab", std::move(args)); }

std::string Run::Row(int row) {
  std::string text = console::headless::RowText(row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string Run::Stderr() { return console::headless::BatchOutput(); }

}  // namespace reliability
