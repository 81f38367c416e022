// Permission checks that must also run when the suite runs as root, where
// file modes stop nothing: the check runs in a child process that has given
// up root for the user "nobody", with the scratch directory handed to it.
#pragma once

#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace testsupport {

// Runs check as this user when it is not root, else as "nobody" in a child
// process: the directory (and everything in it) is given to that user first.
// The child's failed expectations fail the test.
template <typename Check>
void RunUnprivileged(const std::filesystem::path& directory, Check check) {
  if (::geteuid() != 0) {
    check();
    return;
  }
  const passwd* user = ::getpwnam("nobody");
  const uid_t uid = user != nullptr ? user->pw_uid : 65534;
  const gid_t gid = user != nullptr ? user->pw_gid : 65534;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory))
    ASSERT_EQ(::lchown(entry.path().c_str(), uid, gid), 0) << entry.path();
  ASSERT_EQ(::lchown(directory.c_str(), uid, gid), 0) << directory;
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0 ||
        ::geteuid() == 0) {
      std::fprintf(stderr, "could not give up root for uid %d\n", static_cast<int>(uid));
      ::_exit(2);
    }
    if (::access(directory.c_str(), R_OK | W_OK | X_OK) != 0) {
      std::fprintf(stderr, "uid %d cannot use the scratch directory %s: every directory above it "
                   "must be open to others\n", static_cast<int>(uid), directory.c_str());
      ::_exit(2);
    }
    // scripts/test.sh lists the cases that print this line.
    std::printf("[ UNPRIVILEGED ] run as uid %d\n", static_cast<int>(uid));
    check();
    std::fflush(nullptr);
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the check as uid " << uid << " failed (status " << status << ")";
}

}  // namespace testsupport
