#include "tests/reliability/fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "dumptab/dumptab.h"
#include "loadtab/loadtab.h"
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
  ProgramRun::SetUp();
}

void Run::TearDown() {
  RestoreFileCalls();
  ProgramRun::TearDown();
}

int Run::Loadtab(const std::vector<std::string>& args) {
  return RunMain(loadtab::Main, "loadtab", args);
}
int Run::Dumptab(const std::vector<std::string>& args) {
  return RunMain(dumptab::Main, "dumptab", args);
}

std::vector<std::string> Run::Temporaries(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (name.front() == '.') names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace reliability
