// The operating-system file calls of the library, kept in one record of
// functions so that tests can make any of them fail, and the translation of
// their errno values into the library's error numbers.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace tablelib {

struct FileCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*pread)(int fd, void* bytes, std::size_t count, off_t offset);
  ssize_t (*pwrite)(int fd, const void* bytes, std::size_t count, off_t offset);
  int (*close)(int fd);
  int (*rename)(const char* from, const char* to);
};

// The calls in use. Tests replace members and put back DefaultFileCalls().
FileCalls& Calls();
FileCalls DefaultFileCalls();

// The library's number for an errno value: ENOENT 2, ENOTDIR 3, EMFILE and
// ENFILE 4, EACCES, EPERM, EROFS and EISDIR 5, ENAMETOOLONG 102, ENOMEM 127;
// any other value unchanged. The pair is noted as the last system error
// (NoteSystemError), so that the number's cause can be told (5 from EIO
// apart from 5 from EACCES).
int ErrorFromErrno(int err);

// Notes that the library number error stands for the errno value err, from
// any thread; SystemErrorOf(error) gives err back until another pair is
// noted or ForgetSystemErrors is called.
void NoteSystemError(int error, int err);
// The errno value of the last pair noted when its number is error, else 0.
int SystemErrorOf(int error);
void ForgetSystemErrors();

// An existing file for reading and writing; where writing is not permitted,
// for reading alone (writable false). Returns 0 or the library's number;
// 3 when the file is missing because its directory is.
int OpenExistingFile(const std::string& path, int& fd, bool& writable);

// Reads up to count bytes at offset; got < count only at the end of the file.
int ReadAt(int fd, void* bytes, std::size_t count, std::uint64_t offset, std::size_t& got);

// Writes all count bytes at offset, or returns the error that stopped it.
int WriteAt(int fd, const void* bytes, std::size_t count, std::uint64_t offset);

// 2, or 3 when the directory part of path does not exist.
int MissingFileError(const std::string& path);

// A new, empty file beside target, named after it, that no other file had
// (".NAME.xxxxxx" in target's directory). Returns 0 or the library's number.
int CreateFileBeside(const std::string& target, std::string& temp_path, int& fd);

}  // namespace tablelib
