// Whole runs with one file call failing, each call in turn: an import and an
// export that would replace old files (table, memo file and .cpg file; ASCII
// file and definition file) leave every one of them byte for byte, no
// temporary beside them, a message that names the cause and status 1.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "fields/text.h"
#include "platform/console/headless.h"
#include "platform/staging/file_calls.h"
#include "tests/reliability/fixture.h"

namespace reliability {
namespace {

namespace headless = console::headless;

enum class Call { Open, Read, Write, Rename, Sync };
constexpr int CallKinds = 5;

// Every call of a kind is counted; the nth of the chosen kind fails.
std::atomic<int> Counts[CallKinds];
Call FailingKind = Call::Open;
int FailingNumber = 0;  // 0: none fails
int FailingErrno = 0;

bool Fails(Call kind) {
  const int n = ++Counts[static_cast<int>(kind)];
  if (FailingNumber == 0 || kind != FailingKind || n != FailingNumber) return false;
  errno = FailingErrno;
  return true;
}

int Open(const char* path, int flags, mode_t mode) {
  return Fails(Call::Open) ? -1 : ::open(path, flags, mode);
}
ssize_t Read(int fd, void* bytes, std::size_t count) {
  return Fails(Call::Read) ? -1 : ::read(fd, bytes, count);
}
ssize_t Write(int fd, const void* bytes, std::size_t count) {
  return Fails(Call::Write) ? -1 : ::write(fd, bytes, count);
}
ssize_t Pread(int fd, void* bytes, std::size_t count, off_t offset) {
  return Fails(Call::Read) ? -1 : ::pread(fd, bytes, count, offset);
}
ssize_t Pwrite(int fd, const void* bytes, std::size_t count, off_t offset) {
  return Fails(Call::Write) ? -1 : ::pwrite(fd, bytes, count, offset);
}
int Rename(const char* from, const char* to) {
  return Fails(Call::Rename) ? -1 : ::rename(from, to);
}
int Sync(int fd) { return Fails(Call::Sync) ? -1 : ::fsync(fd); }

void Arm(Call kind, int number, int err) {
  for (std::atomic<int>& count : Counts) count = 0;
  FailingKind = kind;
  FailingNumber = number;
  FailingErrno = err;
  staging::Calls() = {Open, Read, Write, Pread, Pwrite, ::close, Rename, Sync};
}

// Each kind fails with an errno whose words are its own, and the phrases
// that name it (the system's words, or the table library's for its number).
struct Fault {
  Call kind;
  const char* name;
  int err;
  std::vector<std::string> words;
};
const Fault Faults[] = {
    {Call::Open, "open", EMFILE, {"too many open files", "too many files open"}},
    {Call::Read, "read", EOVERFLOW, {"value too large"}},
    {Call::Write, "write", ENOSPC, {"no space left"}},
    {Call::Rename, "rename", EXDEV, {"cross-device"}},
    {Call::Sync, "fsync", ENOSPC, {"no space left"}},
};

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

class StagedFiles : public Run {
 protected:
  // Runs scenario once to count its calls, then once more for each call,
  // that call failing; old holds the files the run would replace (renamed:
  // by renames, else in place).
  template <typename Scenario>
  void FailEachCall(const std::map<std::string, std::string>& old, Scenario scenario,
                    const std::string& left, bool renamed = true) {
    for (const auto& [name, bytes] : old) Write(name, bytes);
    Arm(Call::Open, 0, 0);
    headless::Reset();
    ASSERT_EQ(scenario(), 0) << Stderr();
    RestoreFileCalls();
    int counted[CallKinds];
    for (int i = 0; i < CallKinds; ++i) counted[i] = Counts[i].load();
    for (const Fault& fault : Faults) {
      const int calls = counted[static_cast<int>(fault.kind)];
      EXPECT_TRUE(calls > 0 || (fault.kind == Call::Rename && !renamed)) << fault.name;
      for (int n = 1; n <= calls; ++n) {
        SCOPED_TRACE(std::string(fault.name) + " " + std::to_string(n) + " of " +
                     std::to_string(calls));
        for (const auto& [name, bytes] : old) Write(name, bytes);
        headless::Reset();
        Arm(fault.kind, n, fault.err);
        const int status = scenario();
        RestoreFileCalls();
        EXPECT_EQ(status, 1) << Stderr();
        for (const auto& [name, bytes] : old)
          EXPECT_TRUE(Read(name) == bytes) << name << " changed";
        EXPECT_EQ(Temporaries(), std::vector<std::string>{});
        const std::string said = Lower(Stderr());
        bool named = false;
        for (const std::string& words : fault.words) named = named || said.find(words) != said.npos;
        EXPECT_TRUE(named) << Stderr();
        // A run stopped at its start-up (reading the definition file or the
        // table's header) has written nothing; one stopped later says what
        // became of the old files.
        const bool startup = Stderr().find("Ending....") != std::string::npos ||
                             Stderr().find("I can't read x.def") != std::string::npos;
        EXPECT_TRUE(startup || Stderr().find(left) != std::string::npos) << Stderr();
      }
    }
  }
};

TEST_F(StagedFiles, AFailedCallLeavesTheOldTableAndItsCompanions) {
  Write("x.def", Definition({"5,C,NAME", "30,M,NOTE"}));
  Write("old.txt", "old,the old memo\r\n");
  ASSERT_EQ(Loadtab({"--batch", "--encoding", "cp850", "x.def", "old.txt", "x.dbf"}), 0);
  const std::map<std::string, std::string> old = {
      {"x.dbf", Read("x.dbf")}, {"x.dbt", Read("x.dbt")}, {"x.cpg", Read("x.cpg")}};
  Write("x.txt", "one,first memo\r\ntwo,second memo\r\nthree,\r\n");
  FailEachCall(
      old,
      [] {
        return Loadtab({"--batch", "--overwrite", "--sync", "--encoding", "cp1252", "x.def",
                        "x.txt", "x.dbf"});
      },
      "x.dbf was left as it was.");
}

// An append writes in place: a failed call, or the full disk it stands for,
// cuts the table and its memo file back to their old bytes.
// dBASE III with its .dbt, and Visual FoxPro with its .fpt of 64-byte
// blocks and a nullable field's _NullFlags.
TEST_F(StagedFiles, AFailedCallLeavesTheTableAppendedToAndItsMemoFile) {
  const struct {
    std::string definition;
    const char* memo_file;
  } kinds[] = {
      {Definition({"5,C,NAME", "30,M,NOTE"}), "x.dbt"},
      {Definition({"--kind vfp", "5,C NULL,NAME", "4,M,NOTE"}), "x.fpt"},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.memo_file);
    std::filesystem::remove("x.dbt");
    std::filesystem::remove("x.fpt");
    Write("x.def", k.definition);
    Write("old.txt", "old,the old memo\r\nolder,\r\n");
    ASSERT_EQ(Loadtab({"--batch", "--overwrite", "x.def", "old.txt", "x.dbf"}), 0);
    ASSERT_NE(Read(k.memo_file), "");
    const std::map<std::string, std::string> old = {{"x.dbf", Read("x.dbf")},
                                                    {k.memo_file, Read(k.memo_file)}};
    Write("x.txt", "one,first memo\r\n,second memo\r\nthree,\r\n");
    FailEachCall(
        old,
        [] {
          return Loadtab({"--batch", "--append", "--sync", "x.txt", "x.dbf"});
        },
        "x.dbf was left as it was.", false);
  }
}

TEST_F(StagedFiles, AFailedCallLeavesTheOldAsciiFileAndDefinitionFile) {
  Write("t.def", Definition({"5,C,NAME", "30,M,NOTE"}));
  Write("t.txt", "one,first memo\r\ntwo,second memo\r\n");
  ASSERT_EQ(Loadtab({"--batch", "t.def", "t.txt", "t.dbf"}), 0);
  const std::map<std::string, std::string> old = {{"out.txt", "\"old\",\"export\"\r\n"},
                                                  {"out.def", "an old definition file"}};
  FailEachCall(
      old,
      [] {
        return Dumptab({"--batch", "--overwrite", "--sync", "--definition", "t.dbf", "out.txt"});
      },
      "out.txt was left as it was.");
}

}  // namespace
}  // namespace reliability
