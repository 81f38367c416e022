// Every error number an operation can give, as one table of calls.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <string_view>

#include "test_tables.h"

namespace tablelib::testing {
namespace {

// The record length is 1 + 10 + 8 = 19, on which the buffers of the cases below are built.
const std::vector<FieldSpec> TwoFields = {{"NAME", "C", 10, 0}, {"AMT", "N", 8, 2}};
const std::string Record1 = " SMITH        12.50";

class ErrorTable : public TableTest {};

// Two handles stay open through the whole table of calls, one for each state: o on a finished
// table of three records, d on one whose structure is still being defined. Later cases depend on
// both, so the writes and adds tried on them are ones that must be refused; an accepted append to
// o would make record 4 valid.
TEST_F(ErrorTable, EveryCallGivesItsNumber) {
  MakeTable("full", TwoFields, {Record1, Record1, Record1});
  WriteBytes(dir_ / "text.txt", {'h', 'e', 'l', 'l', 'o', '\r', '\n'});
  std::filesystem::create_directory(dir_ / "sub.d");
  ASSERT_EQ(::mkfifo(Path("pipe.dbf").c_str(), 0600), 0);
  int error = 0;
  const int o = Open("full", OpenExisting, error);
  ASSERT_EQ(error, Ok);
  const int d = Open("defining", CreateReplacingExisting, error);
  ASSERT_EQ(error, Ok);
  // This field makes a record of d 11 bytes long, so the buffers of 11 blanks tried on it have the
  // right length and the state is all that is wrong.
  DbAddField(d, error, 0, "NAME", "C", 10, 0);
  ASSERT_EQ(error, Ok);

  // Calls DbOpen itself, so that a case can give a wrong kind or mode. A table that does open is
  // closed at once, with the close's error kept out of the answer.
  auto open = [&](const std::string& path, int kind, int mode) {
    int handle = 0;
    int e = 0;
    DbOpen(handle, e, path, kind, mode);
    int ignored = 0;
    if (e == Ok) DbClose(handle, ignored, CloseWrite);
    return e;
  };
  // Each field is tried on a table that holds NAME C 10 and is then dropped.
  auto add = [&](const char* name, const char* type, int width, int decimals, int number = 0) {
    int e = 0;
    const int h = Open("scratch", CreateReplacingExisting, e);
    DbAddField(h, e, 0, "NAME", "C", 10, 0);
    // The answer is the error of this second add. Blanks and case are dropped before names are
    // compared, so "NA ME" and "name" both clash with NAME, and " ABCDE FGHIJ " passes with 10
    // characters. Number 0 or 2 appends to the one field there is; 3 would leave a gap and gives
    // TooManyFields.
    DbAddField(h, e, number, name, type, width, decimals);
    int ignored = 0;
    Close(h, ignored);
    return e;
  };
  auto end_structure = [&](int handle) {
    int e = 0;
    DbEndStructure(handle, e);
    return e;
  };
  auto end_empty = [&] {
    int e = 0;
    const int h = Open("empty", CreateReplacingExisting, e);
    // The lack of fields is noticed here, when the structure is ended; the create before it is an
    // ordinary one.
    DbEndStructure(h, e);
    int ignored = 0;
    Close(h, ignored);
    return e;
  };
  auto read = [&](int handle, std::int64_t number) {
    int e = 0;
    std::string buffer;
    DbReadRecord(handle, e, number, buffer);
    return e;
  };
  // Number 0 appends, so the short buffer tried with it can fail on its length alone. For a read,
  // 0 is no valid number.
  auto write = [&](int handle, std::int64_t number, const std::string& buffer) {
    int e = 0;
    DbWriteRecord(handle, e, number, buffer);
    return e;
  };
  // Number 0 looks the field up by name; another number picks it by position, and the name is left
  // empty. Outer blanks and case do not matter, so " amt " finds AMT, but unlike a name being
  // added, one looked up may not have a blank inside: "NA ME" is invalid.
  auto get = [&](int handle, int number, std::string name, const std::string& buffer) {
    int e = 0;
    std::string value;
    DbGetField(handle, e, number, name, value, buffer);
    return e;
  };
  // The value must have the field's exact width: 5 or 9 characters for the 8 of AMT are refused,
  // not padded or cut. The field is found first, so CITY with the value "x" gives FieldNotFound
  // and not a wrong width.
  auto put = [&](int handle, int number, const std::string& name, const std::string& value,
                 std::string buffer) {
    int e = 0;
    DbPutField(handle, e, number, name, value, buffer);
    return e;
  };
  auto info = [&](int handle) {
    int e = 0, kind = 0, memo = 0, fields = 0, length = 0;
    std::int64_t count = 0;
    std::string date;
    DbInfo(handle, e, kind, memo, count, fields, length, date);
    return e;
  };
  auto field_info = [&](int handle, int number, std::string name = "") {
    int e = 0, width = 0, decimals = 0;
    std::string type;
    DbFieldInfo(handle, e, number, name, type, width, decimals);
    return e;
  };
  auto close = [&](int handle) {
    int e = 0;
    DbClose(handle, e, CloseWrite);
    return e;
  };

  const std::string good(19, ' ');
  // The calls are stored as functions and run by the loop below in the order listed. Where two
  // things are wrong, the expected number fixes which check comes first: "1A" with type X is a bad
  // name, not a bad type. Kind 2 may be asked for when opening but not when creating. N needs
  // fewer decimals than its width, so 4 in 5 pass and 5 in 5 do not; C ignores them, and M ignores
  // the width given.
  const struct {
    const char* what;
    std::function<int()> call;
    int expected;
  } cases[] = {
      {"open mode 1", [&] { return open(Path("full"), 3, 1); }, InvalidOpenMode},
      {"open mode 7", [&] { return open(Path("full"), 3, 7); }, InvalidOpenMode},
      {"open mode -1", [&] { return open(Path("full"), 3, -1); }, InvalidOpenMode},
      {"open kind 4", [&] { return open(Path("full"), 4, 0); }, InvalidFieldType},
      {"create kind 2", [&] { return open(Path("new"), 2, 6); }, InvalidFieldType},
      {"open asking for kind 2", [&] { return open(Path("full"), 2, 0); }, Ok},
      {"empty name", [&] { return open("", 3, 0); }, InvalidFileName},
      {"empty last component", [&] { return open(Path("sub.d") + "/", 3, 0); }, InvalidFileName},
      {"name too long", [&] { return open(Path(std::string(300, 'a')), 3, 0); }, InvalidFileName},
      {"missing file", [&] { return open(Path("none"), 3, 0); }, FileNotFound},
      {"missing directory", [&] { return open(Path("nodir/none"), 3, 0); }, PathNotFound},
      {"file as directory", [&] { return open(Path("full.dbf/x"), 3, 0); }, PathNotFound},
      {"directory", [&] { return open(Path("sub.d"), 3, 0); }, AccessDenied},
      {"not a table", [&] { return open(Path("text.txt"), 3, 0); }, NotDbaseFile},
      {"create in missing directory", [&] { return open(Path("nodir/t"), 3, 6); }, PathNotFound},
      {"create over a directory", [&] { return open(Path("sub.d"), 3, 6); }, AccessDenied},
      {"create over a pipe", [&] { return open(Path("pipe.dbf"), 3, 6); }, AccessDenied},

      {"info of handle 0", [&] { return info(0); }, InvalidHandle},
      {"info of handle 99", [&] { return info(99); }, InvalidHandle},
      {"read of handle -1", [&] { return read(-1, 1); }, InvalidHandle},
      {"close of handle 99", [&] { return close(99); }, InvalidHandle},
      {"field of handle 99", [&] { return get(99, 1, "", good); }, InvalidHandle},

      {"add after the structure", [&] {
         // The field itself would be valid; it is refused because a table opened from a file
         // already has its structure.
         int e = 0;
         DbAddField(o, e, 0, "EXTRA", "C", 5, 0);
         return e;
       }, WrongState},
      {"end after the structure", [&] { return end_structure(o); }, WrongState},
      {"read while defining", [&] { return read(d, 1); }, WrongState},
      {"write while defining", [&] { return write(d, 0, std::string(11, ' ')); }, WrongState},
      {"get while defining", [&] { return get(d, 0, "NAME", std::string(11, ' ')); }, WrongState},
      {"put while defining", [&] { return put(d, 1, "", "0123456789", std::string(11, ' ')); },
       WrongState},
      {"end without fields", end_empty, NoFields},

      {"name empty", [&] { return add("", "C", 5, 0); }, InvalidFieldName},
      {"name of blanks", [&] { return add("   ", "C", 5, 0); }, InvalidFieldName},
      {"name begins with a digit", [&] { return add("1A", "C", 5, 0); }, InvalidFieldName},
      {"name begins with _", [&] { return add("_A", "C", 5, 0); }, InvalidFieldName},
      {"name with a hyphen", [&] { return add("A-B", "C", 5, 0); }, InvalidFieldName},
      {"name with a tab", [&] { return add("A\tB", "C", 5, 0); }, InvalidFieldName},
      {"name of 11", [&] { return add("ABCDEFGHIJK", "C", 5, 0); }, InvalidFieldName},
      {"name of 10", [&] { return add("ABCDEFGHIJ", "C", 5, 0); }, Ok},
      {"name with inner blank", [&] { return add("Deleted Fl", "C", 1, 0); }, Ok},
      {"blanks removed leave 10", [&] { return add(" ABCDE FGHIJ ", "C", 5, 0); }, Ok},
      {"name in lower case", [&] { return add("amount_1", "C", 5, 0); }, Ok},
      {"name used twice", [&] { return add("name", "C", 5, 0); }, DuplicateFieldName},
      {"twice after blanks go", [&] { return add("NA ME", "N", 5, 0); }, DuplicateFieldName},
      {"bad name before bad type", [&] { return add("1A", "X", 5, 0); }, InvalidFieldName},
      {"type X", [&] { return add("B", "X", 5, 0); }, InvalidFieldType},
      {"type F", [&] { return add("B", "F", 5, 0); }, InvalidFieldType},
      {"type empty", [&] { return add("B", "", 5, 0); }, InvalidFieldType},
      {"type of two letters", [&] { return add("B", "CN", 5, 0); }, InvalidFieldType},
      {"type in lower case", [&] { return add("B", "n", 5, 0); }, Ok},
      {"C width 0", [&] { return add("B", "C", 0, 0); }, InvalidFieldWidth},
      {"C width -1", [&] { return add("B", "C", -1, 0); }, InvalidFieldWidth},
      {"C width 254", [&] { return add("B", "C", 254, 0); }, Ok},
      {"C width 255", [&] { return add("B", "C", 255, 0); }, InvalidFieldWidth},
      {"N width 19", [&] { return add("B", "N", 19, 0); }, Ok},
      {"N width 24 of a GIS table", [&] { return add("B", "N", 24, 15); }, Ok},
      {"N width 254", [&] { return add("B", "N", 254, 0); }, Ok},
      {"N width 255", [&] { return add("B", "N", 255, 0); }, InvalidFieldWidth},
      {"L width 1", [&] { return add("B", "L", 1, 0); }, Ok},
      {"L width 2", [&] { return add("B", "L", 2, 0); }, InvalidFieldWidth},
      {"D width 8", [&] { return add("B", "D", 8, 0); }, Ok},
      {"D width 7", [&] { return add("B", "D", 7, 0); }, InvalidFieldWidth},
      {"M width 0 taken as 10", [&] { return add("B", "M", 0, 0); }, Ok},
      {"M width 300 taken as 10", [&] { return add("B", "M", 300, 0); }, Ok},
      {"N 5 with 4 decimals", [&] { return add("B", "N", 5, 4); }, Ok},
      {"N 5 with 5 decimals", [&] { return add("B", "N", 5, 5); }, InvalidDecimals},
      {"N 5 with -1 decimals", [&] { return add("B", "N", 5, -1); }, InvalidDecimals},
      {"C with decimals ignored", [&] { return add("B", "C", 5, 9); }, Ok},
      {"field number 2 appends", [&] { return add("B", "C", 5, 0, 2); }, Ok},
      {"field number 3 of 1", [&] { return add("B", "C", 5, 0, 3); }, TooManyFields},

      {"read 0", [&] { return read(o, 0); }, InvalidRecordNumber},
      {"read -1", [&] { return read(o, -1); }, InvalidRecordNumber},
      {"read 4 of 3", [&] { return read(o, 4); }, InvalidRecordNumber},
      {"read 3 of 3", [&] { return read(o, 3); }, Ok},
      {"write 4 of 3", [&] { return write(o, 4, good); }, InvalidRecordNumber},
      {"write -1", [&] { return write(o, -1, good); }, InvalidRecordNumber},
      {"write short buffer", [&] { return write(o, 0, std::string(18, ' ')); },
       BufferLengthMismatch},
      {"write long buffer", [&] { return write(o, 1, std::string(20, ' ')); },
       BufferLengthMismatch},
      {"get unknown name", [&] { return get(o, 0, "CITY", good); }, FieldNotFound},
      {"get invalid name", [&] { return get(o, 0, "A-B", good); }, InvalidFieldName},
      {"get empty name", [&] { return get(o, 0, "", good); }, InvalidFieldName},
      {"get inner blank", [&] { return get(o, 0, "NA ME", good); }, InvalidFieldName},
      {"get field 3 of 2", [&] { return get(o, 3, "", good); }, TooManyFields},
      {"get field -1", [&] { return get(o, -1, "", good); }, TooManyFields},
      {"get short buffer", [&] { return get(o, 0, "NAME", std::string(18, ' ')); },
       BufferLengthMismatch},
      {"get by name", [&] { return get(o, 0, " amt ", good); }, Ok},
      {"put short value", [&] { return put(o, 0, "AMT", "12.50", good); }, InvalidFieldWidth},
      {"put long value", [&] { return put(o, 2, "", "123456789", good); }, InvalidFieldWidth},
      {"put unknown name", [&] { return put(o, 0, "CITY", "x", good); }, FieldNotFound},
      {"put invalid name", [&] { return put(o, 0, "9", "x", good); }, InvalidFieldName},
      {"put field 3 of 2", [&] { return put(o, 3, "", "x", good); }, TooManyFields},
      {"put short buffer", [&] { return put(o, 1, "", "0123456789", std::string(10, ' ')); },
       BufferLengthMismatch},
      {"field info 3 of 2", [&] { return field_info(o, 3); }, TooManyFields},
      {"field info -1", [&] { return field_info(o, -1); }, TooManyFields},
      {"field info by name", [&] { return field_info(o, 0, "amt"); }, Ok},
      {"field info unknown name", [&] { return field_info(o, 0, "CITY"); }, FieldNotFound},
  };
  for (const auto& c : cases) EXPECT_EQ(c.call(), c.expected) << c.what;
  // The refused create must not have put a file in the pipe's place.
  EXPECT_TRUE(std::filesystem::is_fifo(dir_ / "pipe.dbf"));
}

// File calls that fail with Injected::err: every open of a path ending in
// Injected::suffix, every read, every rename.
struct Injected {
  // Static, because the replaced file calls are plain functions with no object to carry a case's
  // settings.
  static inline int err = 0;
  static inline std::string suffix;
  // Fails by the ending of the path so that one file of a table can be refused while the other
  // opens: with ".dbt" the table file still goes to the real call. An empty suffix matches any
  // path, so a case that installs this must name an ending.
  static int Open(const char* path, int flags, mode_t mode) {
    if (std::string_view(path).ends_with(suffix)) {
      errno = err;
      return -1;
    }
    return ::open(path, flags, mode);
  }
  static ssize_t Pread(int, void*, std::size_t, off_t) {
    errno = err;
    return -1;
  }
  static int Rename(const char*, const char*) {
    errno = err;
    return -1;
  }
};

// Which file call a case replaces. None keeps the real ones, for errors that the files themselves
// bring about.
enum class Failing { None, Open, Read, Write, Rename };

// The number a call gives and, apart from it, the system's cause: 5 from
// EIO is not access denied, and a number of the library's own has none.
TEST_F(ErrorTable, TheSystemsCauseIsKeptApartFromTheNumber) {
  const std::vector<FieldSpec> memo_fields = {{"NOTE", "M", 10, 0}};
  MakeTable("full", TwoFields, {Record1});
  MakeTable("memo", memo_fields, {});
  std::filesystem::create_directory(dir_ / "sub.d");
  WriteBytes(dir_ / "text.txt", {'h', 'e', 'l', 'l', 'o', '\r', '\n'});
  ASSERT_EQ(::mkfifo(Path("pipe.dbf").c_str(), 0600), 0);

  auto open = [&](const std::string& name) {
    int e = 0;
    const int h = Open(name, OpenExisting, e);
    int ignored = 0;
    if (e == Ok) Close(h, ignored);
    return e;
  };
  auto create = [&](const std::string& name) {
    int e = 0;
    const int h = Open(name, CreateReplacingExisting, e);
    // A step runs only if those before it succeeded, so e ends as the first error. It is copied
    // before the close, which has an error of its own.
    if (e == Ok) DbAddField(h, e, 0, "NOTE", "M", 10, 0);
    if (e == Ok) DbEndStructure(h, e);
    const int failed = e;
    int ignored = 0;
    // A failed open gives handle 0 and nothing to close. After a later failure the table is still
    // open and has to be closed here.
    if (h != 0) Close(h, ignored);
    return failed;
  };
  // The memo file cannot be opened with the table: a memo written says why.
  auto put_memo = [&] {
    int e = 0;
    const int h = Open("memo", OpenExisting, e);
    if (e != Ok) return e;
    // The real calls are back before the memo is written, so EMFILE can now come only from the
    // refusal kept since the table was opened, not from a new one.
    Calls() = DefaultFileCalls();
    std::string record(11, ' ');
    DbPutMemo(h, e, 1, "", "text", record);
    const int failed = e;
    int ignored = 0;
    Close(h, ignored);
    return failed;
  };
  // The number is what the call gives, the cause what DbSystemError then gives for it. They differ
  // where the library has a number of its own: EMFILE becomes TooManyFiles, EIO AccessDenied.
  // ESTALE, ENOSPC and EXDEV come through unchanged. A cause of 0 means that the library itself
  // decided, as for the pipe, which shares its number with the refused open.
  const struct {
    const char* what;
    Failing failing;
    int err;
    const char* failing_opens;  // the ending of the paths whose open fails
    std::function<int()> call;
    int number;
    int cause;
  } cases[] = {
      {"a read fails with EIO", Failing::Read, EIO, "", [&] { return open("full"); }, AccessDenied,
       EIO},
      {"an open refused", Failing::Open, EACCES, ".dbf", [&] { return open("full"); }, AccessDenied,
       EACCES},
      {"a directory", Failing::None, 0, "", [&] { return open("sub.d"); }, AccessDenied, EISDIR},
      {"a pipe in the table's place: the library's own 5", Failing::None, 0, "",
       [&] { return create("pipe"); }, AccessDenied, 0},
      {"too many files open", Failing::Open, EMFILE, ".dbf", [&] { return open("full"); },
       TooManyFiles, EMFILE},
      {"a stale handle: a number the library has too", Failing::Read, ESTALE, "",
       [&] { return open("full"); }, ESTALE, ESTALE},
      {"not a table", Failing::None, 0, "", [&] { return open("text.txt"); }, NotDbaseFile, 0},
      {"a full disk", Failing::Write, ENOSPC, "", [&] { return create("new"); }, ENOSPC, ENOSPC},
      {"a rename refused", Failing::Rename, EXDEV, "", [&] { return create("new"); }, EXDEV, EXDEV},
      {"the memo file's open: too many files", Failing::Open, EMFILE, ".dbt", put_memo,
       TooManyFiles, EMFILE},
      {"no memo file", Failing::None, 0, "",
       [&] {
         // This case stays last, since the memo file is gone for whatever runs after it.
         std::filesystem::remove(dir_ / "memo.dbt");
         return put_memo();
       },
       FileNotFound, 0},
  };
  for (const auto& c : cases) {
    Injected::err = c.err;
    Injected::suffix = c.failing_opens;
    WriteFailure::writes_left = 0;
    WriteFailure::err = c.err;
    // Starts from the real calls, so that at most one of them is replaced in a case.
    Calls() = DefaultFileCalls();
    if (c.failing == Failing::Open) Calls().open = Injected::Open;
    if (c.failing == Failing::Read) Calls().pread = Injected::Pread;
    if (c.failing == Failing::Write) Calls().pwrite = WriteFailure::Pwrite;
    if (c.failing == Failing::Rename) Calls().rename = Injected::Rename;
    const int number = c.call();
    // Put back before the checks, so that a failing call does not outlive the case it was meant
    // for.
    Calls() = DefaultFileCalls();
    EXPECT_EQ(number, c.number) << c.what;
    // Asked after the closes inside the call, so the cause must survive a close that follows the
    // failure.
    EXPECT_EQ(DbSystemError(number), c.cause) << c.what;
  }
}

// The two limits are checked at different times: the number of fields at each add, the record
// length when the structure is ended.
TEST_F(ErrorTable, FieldAndRecordLimits) {
  int error = 0;
  const int h = Open("wide", CreateReplacingExisting, error);
  for (int i = 1; i <= MaxCreatedFields; ++i) {
    DbAddField(h, error, 0, FieldName(i), "C", 1, 0);
    ASSERT_EQ(error, Ok) << i;
  }
  // A refused field must leave the definition usable: the 1024 accepted ones still make a table.
  DbAddField(h, error, 0, "F1025", "C", 1, 0);
  EXPECT_EQ(error, TooManyFields);
  DbEndStructure(h, error);
  EXPECT_EQ(error, Ok) << "1024 fields";

  // Record length 1 + 258 x 254 + 2 = 65535, what the header's 16 bits
  // hold, is the longest; one more byte is refused.
  const int g = Open("long", CreateReplacingExisting, error);
  for (int i = 1; i <= 258; ++i) DbAddField(g, error, 0, FieldName(i), "C", 254, 0);
  // The length is now 1 + 258 x 254 + 3 = 65536, one too many, yet this add succeeds;
  // DbEndStructure is what refuses the sum.
  DbAddField(g, error, 0, "LAST", "C", 3, 0);
  ASSERT_EQ(error, Ok);
  DbEndStructure(g, error);
  EXPECT_EQ(error, RecordTooLong);
  Close(g, error);
  const int k = Open("long", CreateReplacingExisting, error);
  for (int i = 1; i <= 258; ++i) DbAddField(k, error, 0, FieldName(i), "C", 254, 0);
  DbAddField(k, error, 0, "LAST", "C", 2, 0);
  DbEndStructure(k, error);
  EXPECT_EQ(error, Ok) << "record length 65535";
  // Its records, longer than the page buffer of the default pool, are
  // appended and read back.
  const std::string record = " " + std::string(65534, 'x');
  DbWriteRecord(k, error, 0, record);
  EXPECT_EQ(error, Ok);
  Close(k, error);
  // Opened anew, so that the record has to come from the file and not from anything the writing
  // handle still held.
  const int r = Open("long", OpenExisting, error);
  ASSERT_EQ(error, Ok);
  std::string back;
  DbReadRecord(r, error, 1, back);
  EXPECT_EQ(error, Ok);
  EXPECT_EQ(back, record);
  Close(r, error);
}

// Where DBFILES takes effect, five fewer tables can be open than it says: 6 gives 1 and 7 gives 2.
// The value 5 would leave none; it, 256 and a text that is no number count as if the variable were
// unset, which gives 15.
TEST_F(ErrorTable, TableSlotsComeFromDbfiles) {
  const struct {
    const char* dbfiles;
    int tables;
  } cases[] = {{"6", 1}, {"7", 2}, {nullptr, 15}, {"5", 15}, {"256", 15}, {"abc", 15}};
  MakeTable("t", TwoFields, {});
  for (const auto& c : cases) {
    if (c.dbfiles == nullptr) {
      ::unsetenv("DBFILES");
    } else {
      ::setenv("DBFILES", c.dbfiles, 1);
    }
    std::vector<int> handles;
    int error = Ok;
    // The same table is opened again and again, as each open takes a slot of its own. The bound of
    // 300 ends the loop should the refusal not come.
    while (error == Ok && handles.size() < 300) {
      const int handle = Open("t", OpenExisting, error);
      if (error == Ok) handles.push_back(handle);
    }
    EXPECT_EQ(error, TooManyFiles) << (c.dbfiles ? c.dbfiles : "unset");
    EXPECT_EQ(static_cast<int>(handles.size()), c.tables) << (c.dbfiles ? c.dbfiles : "unset");
    // The slots must be free before the next value is tried, so that its count starts from none.
    for (int handle : handles) Close(handle, error);
  }
}

TEST_F(ErrorTable, PoolThatCannotBeHad) {
  MakeTable("t", TwoFields, {Record1});
  ::setenv("DBPOOL", "2000000", 1);
  int error = 0;
  // The table file is in good order; the error comes from the pool, which is asked for when a
  // table is opened.
  Open("t", OpenExisting, error);
  EXPECT_EQ(error, OutOfMemory);
  Open("new", CreateReplacingExisting, error);
  EXPECT_EQ(error, OutOfMemory);
  // The create must fail before it makes its file, or a useless new.dbf would be left behind.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "new.dbf"));
  ::setenv("DBPOOL", "1", 1);  // raised to 8 KB
  // The refusals must not stick: with a pool that can be had, the same process opens the table and
  // reads its record.
  const int h = Open("t", OpenExisting, error);
  EXPECT_EQ(error, Ok);
  std::string buffer;
  DbReadRecord(h, error, 1, buffer);
  EXPECT_EQ(buffer, Record1);
}

}  // namespace
}  // namespace tablelib::testing
