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
