// A fresh directory for one test, removed with everything in it afterwards:
// under the build tree when KVX_BUILD_DIR is set (ctest), else under the
// system's temporary directory.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace testsupport {

class ScratchDir {
 public:
  ScratchDir() {
    const char* build = std::getenv("KVX_BUILD_DIR");
    const std::filesystem::path base = build != nullptr ? std::filesystem::absolute(build) / "tests"
                                                        : std::filesystem::temp_directory_path();
    std::error_code ignored;
    std::filesystem::create_directories(base, ignored);
    std::string pattern = (base / "scratch-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      ADD_FAILURE() << "no scratch directory under " << base;
      pattern.clear();
    }
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }

  // Writes bytes to the file name in the directory and returns its path.
  std::string Write(std::string_view name, std::string_view bytes) const {
    std::string file = File(name);
    std::ofstream(file, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file;
  }

  std::string Read(std::string_view name) const {
    std::ifstream in(File(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::string path_;
};

}  // namespace testsupport
