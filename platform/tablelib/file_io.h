// The library's reads and writes through the file calls of both programs
// (platform/staging/file_calls.h), so that tests can make any of them fail,
// and the translation of their errno values into the library's numbers.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/staging/file_calls.h"

namespace tablelib {

using staging::Calls;
using staging::DefaultFileCalls;
using staging::FileCalls;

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

}  // namespace tablelib
