// Faults around the conversions: full disks, output places that cannot be
// written, special files, read-only and damaged tables.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fields/text.h"
#include "platform/console/headless.h"
#include "platform/tablelib/tablelib.h"
#include "tests/reliability/fixture.h"
#include "tests/support/unprivileged.h"

namespace reliability {
namespace {

using namespace console::keys;
namespace headless = console::headless;

using Faults = Run;

std::string Records(int count) {
  std::string data;
  // Items of at most five bytes, so that none is cut.
  for (int i = 1; i <= count; ++i) {
    data += 'R';
    data += std::to_string(i % 10000);
    data += "\r\n";
  }
  return data;
}

// The records a table file holds in full, and what its header counts; -1
// when the library cannot open it.
long long HeaderCount(const std::string& path) {
  int handle = 0;
  int error = 0;
  int kind = tablelib::TableKindDbase3;
  tablelib::DbOpen(handle, error, path, kind, tablelib::OpenExisting);
  if (error != 0) return -1;
  int memo = 0;
  int fields = 0;
  int length = 0;
  std::int64_t count = 0;
  std::string date;
  tablelib::DbInfo(handle, error, kind, memo, count, fields, length, date);
  tablelib::DbClose(handle, error, tablelib::CloseWrite);
  return count;
}

TEST_F(Faults, AFullDiskDuringTheImportIsAnError) {
  struct Case {
    std::string what;
    long long budget;  // bytes written before the disk is full
    int records;
  };
  // The header of a table with one field: 32 + 32 + 1 bytes, then 0x1A.
  const Case cases[] = {
      {"no room for the header", 0, 10},
      {"no room for the records, all in the buffer until the close", 66, 10},
      {"no room for the records, written as the buffer fills", 66, 20000},
      {"room for one buffer of records", 66 + 7 + 65535, 20000},
      // Past the first 4 MiB the buffers are written by a thread of their own.
      {"room for 5 MB of records, the last of them written behind", 66 + 7 + 5000000, 1000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    headless::Reset();
    Write("x.def", Definition({"5,C,A"}));
    Write("x.txt", Records(c.records));
    const std::string old_table = TableBytes({{"OLD", 'C', 3}}, {" old"});
    Write("x.dbf", old_table);
    FailWritesAfter(c.budget);
    EXPECT_EQ(Loadtab({"--batch", "--overwrite", "x.def", "x.txt", "x.dbf"}), 1);
    RestoreFileCalls();
    EXPECT_EQ(Stderr(),
              "Error #:  28 occurred.  Check you manual for details.  (No space left on device)\n"
              "x.dbf was left as it was.\n");
    // The old table stays as it was, and the new one is gone.
    EXPECT_EQ(Read("x.dbf"), old_table);
    EXPECT_EQ(HeaderCount("x.dbf"), 1);
    EXPECT_EQ(Temporaries(), std::vector<std::string>{});
  }
}

TEST_F(Faults, AFullDiskDuringTheImportBeepsOnTheScreen) {
  Write("x.def", Definition({"5,C,A"}));
  Write("x.txt", Records(10));
  FailWritesAfter(66);
  Type({F2});
  Type({Enter});
  Type({Esc});
  EXPECT_EQ(Loadtab({"x.def", "x.txt", "x.dbf"}), 0);
  // One beep comes with the save's message, one with the error.
  EXPECT_EQ(headless::BeepCount(), 2);
  EXPECT_EQ(headless::PendingKeys(), 0);
}

TEST_F(Faults, AFullDiskDuringTheExportIsAnError) {
  if (!Exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  Write("t.dbf", TableBytes({{"A", 'C', 3}}, {" abc", " def"}));
  EXPECT_EQ(Dumptab({"--batch", "--overwrite", "t.dbf", "/dev/full"}), 1);
  EXPECT_EQ(Stderr(),
            "Error 28 occurred.  (No space left on device)\n"
            "The export of t.dbf to /dev/full failed.\n");

  headless::Reset();
  Type("O");
  Type({F2});
  Type("NN");
  Type({Enter});
  Type({Esc});
  EXPECT_EQ(Dumptab({"t.dbf", "/dev/full"}), 0);
  // Three beeps come with the save's questions and message, one with the error.
  EXPECT_EQ(headless::BeepCount(), 4);
  EXPECT_EQ(headless::PendingKeys(), 0);
}

TEST_F(Faults, OutputPlacesThatCannotBeWritten) {
  struct Case {
    std::string what;
    std::string table;
    std::string loadtab_output;
    std::string ascii;
    std::string dumptab_output;
  };
  Write("file", "a plain file");
  const Case cases[] = {
      {"a directory that is a plain file", "file/x.dbf",
       "Error #:  3 occurred.  Check you manual for details.  (Not a directory)\n"
       "file/x.dbf was not created.\n",
       "file/x.txt",
       "Error 20 occurred.  (Not a directory)\nThe export of t.dbf to file/x.txt failed.\n"
       "file/x.txt was not created.\n"},
      {"a directory that does not exist", "none/x.dbf",
       "Error #:  3 occurred.  Check you manual for details.  (a directory on the path is "
       "missing)\nnone/x.dbf was not created.\n",
       "none/x.txt",
       "Error 2 occurred.  (No such file or directory)\nThe export of t.dbf to none/x.txt "
       "failed.\nnone/x.txt was not created.\n"},
      // The process file system has no free space to offer.
      {"a directory of /proc", "/proc/x.dbf",
       "Sorry, there's not enough disk space.\nWe need a minimum of  6  bytes.\n", "/proc/x.txt",
       "Sorry, there's not enough disk space.\nWe need a minimum of  74  bytes.\nEnding....\n"},
  };
  Write("x.def", Definition({"5,C,A"}));
  Write("x.txt", "a\r\n");
  Write("t.dbf", TableBytes({{"A", 'C', 3}}, {" abc", " def"}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    headless::Reset();
    EXPECT_EQ(Loadtab({"--batch", "x.def", "x.txt", c.table}), 1);
    EXPECT_EQ(Stderr(), c.loadtab_output);
    headless::Reset();
    EXPECT_EQ(Dumptab({"--batch", "t.dbf", c.ascii}), 1);
    EXPECT_EQ(Stderr(), c.dumptab_output);
  }
}

TEST_F(Faults, ADirectoryWithoutWritePermission) {
  std::filesystem::create_directory("locked");
  ::chmod("locked", 0555);
  Write("x.def", Definition({"5,C,A"}));
  Write("x.txt", "a\r\n");
  Write("t.dbf", TableBytes({{"A", 'C', 3}}, {" abc"}));
  testsupport::RunUnprivileged(dir.path(), [&] {
    EXPECT_EQ(Loadtab({"--batch", "x.def", "x.txt", "locked/x.dbf"}), 1);
    EXPECT_EQ(Stderr(),
              "Error #:  5 occurred.  Check you manual for details.  (Permission denied)\n"
              "locked/x.dbf was not created.\n");
    headless::Reset();
    EXPECT_EQ(Dumptab({"--batch", "t.dbf", "locked/x.txt"}), 1);
    EXPECT_EQ(
        Stderr(),
        "Error 13 occurred.  (Permission denied)\nThe export of t.dbf to locked/x.txt failed.\n"
        "locked/x.txt was not created.\n");
  });
  EXPECT_FALSE(Exists("locked/x.dbf"));
  EXPECT_FALSE(Exists("locked/x.txt"));
  ::chmod("locked", 0755);
}

// A named pipe or a socket in place of the table: LOADTAB never replaces
// anything but a plain file, DUMPTAB refuses it without waiting for a writer.
TEST_F(Faults, SpecialFilesInPlaceOfATable) {
  ASSERT_EQ(::mkfifo("pipe.dbf", 0644), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", "sock.dbf");
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  Write("x.def", Definition({"5,C,A"}));
  Write("x.txt", "a\r\n");
  for (std::string table : {"pipe.dbf", "sock.dbf"}) {
    SCOPED_TRACE(table);
    headless::Reset();
    EXPECT_EQ(Loadtab({"--batch", "--overwrite", "x.def", "x.txt", table}), 1);
    EXPECT_EQ(Stderr(), table +
                            " is not a plain file (a device, a pipe or a socket): only plain "
                            "files are replaced.\n");
    struct stat info {};
    ASSERT_EQ(::lstat(table.c_str(), &info), 0);
    EXPECT_FALSE(S_ISREG(info.st_mode)) << "the special file is still there";
  }
  headless::Reset();
  EXPECT_EQ(Dumptab({"--batch", "pipe.dbf", "out.txt"}), 1);
  EXPECT_EQ(Stderr(),
            "Error # 115 occurred reading the dBase header of pipe.dbf\n"
            "Invalid dBase DBF file!  Can't continue.  Ending.\n");
  EXPECT_FALSE(Exists("out.txt"));
  ::close(sock);
}

TEST_F(Faults, AReadOnlyTableIsExportedAndLeftAlone) {
  const std::string table = TableBytes({{"A", 'C', 3}}, {" abc", "*def"});
  Write("t.dbf", table);
  RefuseWritableOpens(true);
  EXPECT_EQ(Dumptab({"--batch", "--deleted-flag", "t.dbf", "out.txt"}), 0);
  RestoreFileCalls();
  EXPECT_EQ(Read("out.txt"), "\"\",\"abc\"\r\n\"*\",\"def\"\r\n");
  EXPECT_EQ(Read("t.dbf"), table);
}

TEST_F(Faults, ATableOfMode0444IsExportedAndLeftAlone) {
  const std::string table = TableBytes({{"A", 'C', 3}}, {" abc", "*def"});
  Write("t.dbf", table);
  ::chmod("t.dbf", 0444);
  testsupport::RunUnprivileged(dir.path(), [&] {
    EXPECT_EQ(Dumptab({"--batch", "t.dbf", "out.txt"}), 0);
    EXPECT_EQ(Read("out.txt"), "\"abc\"\r\n\"def\"\r\n");
    EXPECT_EQ(Read("t.dbf"), table);
  });
}

TEST_F(Faults, DamagedTablesExportWhatTheyHold) {
  const std::vector<Field> fields = {{"NAME", 'C', 5}};
  const std::vector<std::string> records = {" ALPHA", " BETA ", " GAMMA"};
  const std::string lines = "\"ALPHA\"\r\n\"BETA\"\r\n\"GAMMA\"\r\n";
  std::string cut = TableBytes(fields, records);
  cut.resize(cut.size() - 4);
  std::vector<Field> many;
  std::string record = " ";
  for (int i = 1; i <= 128; ++i) {
    std::string name = "F";
    name += std::to_string(i);
    many.push_back({name, 'C', 1});
    record += static_cast<char>('a' + i % 26);
  }
  std::string too_many = TableBytes(many, {record});
  std::vector<Field> more = many;
  more.push_back({"F129", 'C', 1});
  struct Case {
    std::string what;
    std::string table;
    int status;
    std::string output;
    std::string ascii;
  };
  // A failed export writes no file: the lines before the fault are not kept.
  const std::string failed = "The export of t.dbf to out.txt failed.\nout.txt was not created.\n";
  const std::string not_dbase =
      "Error # 115 occurred reading the dBase header of t.dbf\n"
      "Invalid dBase DBF file!  Can't continue.  Ending.\n";
  const Case cases[] = {
      {"a count above the records", TableBytes(fields, records, 5), 1,
       "Error 118 occurred.  (the table's records end before its header says)\n" + failed, ""},
      {"a count far above the records", TableBytes(fields, records, 0xFFFFFFFFL), 1,
       "Error 118 occurred.  (the table's records end before its header says)\n" + failed, ""},
      {"a count below the records", TableBytes(fields, records, 2), 0,
       "1 record beyond the header's count: see --recover.  (the header counts 2; "
       "--recover exports every whole record the file holds)\n"
       "2 records of t.dbf written to out.txt.\n",
       "\"ALPHA\"\r\n\"BETA\"\r\n"},
      // The library takes only record numbers up to the header's count.
      {"a count of zero", TableBytes(fields, records, 0), 1,
       "Error 113 occurred.  (a record number outside the table)\n"
       "3 records beyond the header's count: see --recover.  (the header counts 0; "
       "--recover exports every whole record the file holds)\n" +
           failed,
       ""},
      {"cut off in the middle of a record", cut, 1,
       "Error 118 occurred.  (the table's records end before its header says)\n" + failed, ""},
      {"a field of width 0", TableBytes({{"NONE", 'C', 0}, {"NAME", 'C', 5}}, records), 0,
       "3 records of t.dbf written to out.txt.\n",
       "\"\",\"ALPHA\"\r\n\"\",\"BETA\"\r\n\"\",\"GAMMA\"\r\n"},
      {"a field wider than the record",
       TableBytes({{"NAME", 'C', 200}}, {}).replace(10, 2, "\x06\0", 2), 1,
       not_dbase + "(the record length at byte 10 is 6, but one plus the field widths is 201)\n",
       ""},
      {"128 fields: more than the limit", too_many, 1,
       "Your file has more fields than this version can handle:   25\n"
       "t.dbf has 128 fields, 129 entries with the deletion flag; the limit is 25: run again "
       "with --max-fields 129.\nEnding....\n",
       ""},
      // A header above dBASE III's 4,130 bytes, as GIS tools write them.
      {"129 fields", TableBytes(more, {record + "x"}), 1,
       "Your file has more fields than this version can handle:   25\n"
       "t.dbf has 129 fields, 130 entries with the deletion flag; the limit is 25: run again "
       "with --max-fields 130.\nEnding....\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    headless::Reset();
    std::filesystem::remove("out.txt");
    Write("t.dbf", c.table);
    EXPECT_EQ(Dumptab({"--batch", "t.dbf", "out.txt"}), c.status);
    EXPECT_EQ(Stderr(), c.output);
    EXPECT_EQ(Read("out.txt"), c.ascii);
    EXPECT_EQ(Read("t.dbf"), c.table) << "the table is only read";
  }
}

}  // namespace
}  // namespace reliability
