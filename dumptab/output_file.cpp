#include "dumptab/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace dumptab {

OutputFile::OutputFile() : buffer_(new char[BufferSize]) {}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
  delete[] buffer_;
}

int OutputFile::Create(const std::string& path) {
  if (fd_ >= 0) ::close(fd_);
  used_ = 0;
  error_ = 0;
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    error_ = errno;
    return error_;
  }
  return 0;
}

void OutputFile::Flush() {
  const char* p = buffer_;
  std::size_t left = used_;
  used_ = 0;
  if (error_ != 0 || fd_ < 0) return;
  while (left > 0) {
    ssize_t written = ::write(fd_, p, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      return;
    }
    if (written == 0) {
      error_ = EIO;
      return;
    }
    p += written;
    left -= static_cast<std::size_t>(written);
  }
}

void OutputFile::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t chunk = bytes.size() < BufferSize ? bytes.size() : BufferSize;
    char* at = Reserve(chunk);
    std::memcpy(at, bytes.data(), chunk);
    Commit(at + chunk);
    bytes.remove_prefix(chunk);
  }
}

int OutputFile::Close() {
  if (fd_ < 0) return error_;
  Flush();
  if (::close(fd_) != 0 && error_ == 0 && errno != EINTR) error_ = errno;
  fd_ = -1;
  return error_;
}

}  // namespace dumptab
