#include "platform/staging/staging.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "platform/staging/file_calls.h"

namespace staging {

namespace {

// The signals whose default action ends the program and that a handler can
// take. Those a fault raises come back when the handler returns.
constexpr int EndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT,
                                 SIGBUS,  SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE,
                                 SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM,
                                 SIGPROF, SIGIO,   SIGPWR,    SIGSYS};
constexpr int FaultSignals[] = {SIGILL, SIGTRAP, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};

// The temporaries, where a signal handler finds them: a slot's name is
// complete before its state says so.
constexpr int SlotCount = 16;
struct Slot {
  std::atomic<int> used{0};
  char path[PATH_MAX];
};
Slot Slots[SlotCount];
int SlotsInUse = 0;
struct sigaction Previous[std::size(EndingSignals)];

bool IsFault(int sig) {
  for (int fault : FaultSignals)
    if (fault == sig) return true;
  return false;
}

extern "C" void OnEndingSignal(int sig, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  RemoveTemporariesNow();
  for (std::size_t i = 0; i < std::size(EndingSignals); ++i) {
    if (EndingSignals[i] != sig) continue;
    const struct sigaction& before = Previous[i];
    if ((before.sa_flags & SA_SIGINFO) != 0 && before.sa_sigaction != nullptr) {
      before.sa_sigaction(sig, info, context);
    } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
      before.sa_handler(sig);
    } else {
      struct sigaction fallback {};
      fallback.sa_handler = SIG_DFL;
      sigemptyset(&fallback.sa_mask);
      sigaction(sig, &fallback, nullptr);
      // A fault repeats by itself on return; a sent signal is sent again and
      // arrives once this handler returns.
      if (!IsFault(sig) || info == nullptr || info->si_code <= 0) raise(sig);
    }
  }
  errno = saved_errno;
}

void ArmSignals() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_sigaction = OnEndingSignal;
  action.sa_flags = SA_SIGINFO;
  for (std::size_t i = 0; i < std::size(EndingSignals); ++i) {
    sigaction(EndingSignals[i], nullptr, &Previous[i]);
    // A fault ends the program whoever handles it. Another signal is taken
    // only where it would end the program: an ignored one (nohup) stays
    // ignored, and a handler of the program's own (the terminal's, a
    // timer's) may go on, so it stays in place and removes the
    // temporaries itself where it ends the program.
    const bool default_action =
        (Previous[i].sa_flags & SA_SIGINFO) == 0 && Previous[i].sa_handler == SIG_DFL;
    if (!IsFault(EndingSignals[i]) && !default_action) continue;
    sigaction(EndingSignals[i], &action, nullptr);
  }
}

void DisarmSignals() {
  for (std::size_t i = 0; i < std::size(EndingSignals); ++i) {
    struct sigaction now {};
    sigaction(EndingSignals[i], nullptr, &now);
    // A handler put in place after ours keeps its place.
    if ((now.sa_flags & SA_SIGINFO) != 0 && now.sa_sigaction == OnEndingSignal)
      sigaction(EndingSignals[i], &Previous[i], nullptr);
  }
}

int TakeSlot(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < SlotCount; ++i) {
    if (Slots[i].used.load() != 0) continue;
    std::memcpy(Slots[i].path, path.c_str(), path.size() + 1);
    Slots[i].used.store(1);
    if (SlotsInUse++ == 0) ArmSignals();
    return i;
  }
  return -1;
}

void FreeSlot(int slot) {
  if (slot < 0) return;
  Slots[slot].used.store(0);
  if (--SlotsInUse == 0) DisarmSignals();
}

// The signals that may arrive from outside, held while files change names.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int sig : EndingSignals)
      if (!IsFault(sig)) sigaddset(&held, sig);
    pthread_sigmask(SIG_BLOCK, &held, &before_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_;
};

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return path.substr(0, slash + 1);
}

std::string Suffix() {
  static unsigned counter = 0;
  constexpr char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  unsigned long long mix = static_cast<unsigned long long>(now.tv_nsec) * 2654435761u ^
                           static_cast<unsigned long long>(::getpid()) << 20 ^
                           static_cast<unsigned long long>(now.tv_sec) ^
                           static_cast<unsigned long long>(++counter) * 0x9E3779B97F4A7C15ull;
  std::string suffix(6, 'x');
  for (char& c : suffix) {
    c = Letters[mix % 62];
    mix /= 62;
    mix ^= mix << 13;
  }
  return suffix;
}

// ".NAME.PROGRAM-xxxxxx" in directory, built by appending (GCC 12 warns on
// the concatenation of temporaries).
std::string TemporaryName(const std::string& directory, const std::string& base,
                          const std::string& program) {
  std::string name = directory;
  name += '.';
  name += base;
  name += '.';
  name += program;
  name += '-';
  name += Suffix();
  return name;
}

// Opens the file at path read-only and flushes it to the disk.
int SyncPath(const std::string& path) {
  const int fd = Calls().open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return errno;
  const int error = Calls().fsync(fd) == 0 ? 0 : errno;
  Calls().close(fd);
  return error;
}

}  // namespace

std::string ResolvedPath(const std::string& path) {
  std::string resolved = path;
  // As many links as the kernel follows in one name.
  for (int hop = 0; hop < 40; ++hop) {
    struct stat info {};
    if (::lstat(resolved.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return resolved;
    char target[PATH_MAX];
    const ssize_t length = ::readlink(resolved.c_str(), target, sizeof target - 1);
    if (length <= 0) return resolved;
    const std::string link(target, static_cast<std::size_t>(length));
    resolved = link.front() == '/' ? link : DirectoryOf(resolved) + link;
  }
  return resolved;
}

int Stage::Add(const std::string& path) {
  StagedFile staged;
  staged.path = ResolvedPath(path);
  struct stat info {};
  if (::stat(staged.path.c_str(), &info) == 0) {
    // Renaming over a device, a pipe or a directory would take it away.
    if (S_ISDIR(info.st_mode)) return EISDIR;
    if (!S_ISREG(info.st_mode)) return EPERM;
    if (::access(staged.path.c_str(), W_OK) != 0) return errno;
    staged.replaces = true;
  } else if (errno != ENOENT) {
    return errno;
  }
  const std::string directory = DirectoryOf(staged.path);
  const std::string base = staged.path.substr(directory.size(), 200);
  const mode_t mode = staged.replaces ? (info.st_mode & 0777) : 0666;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    staged.temp_path = TemporaryName(directory, base, program_);
    fd = Calls().open(staged.temp_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      mode);
    if (fd < 0 && errno != EEXIST) return errno;
  }
  if (fd < 0) return EEXIST;
  const int slot = TakeSlot(staged.temp_path);
  if (slot < 0) {
    Calls().close(fd);
    ::unlink(staged.temp_path.c_str());
    return EMFILE;
  }
  if (staged.replaces) {
    // The owner's group and the mode bits of the file replaced, as far as
    // this user may give them.
    if (::fchown(fd, info.st_uid, info.st_gid) != 0) (void)!::fchown(fd, -1, info.st_gid);
    ::fchmod(fd, info.st_mode & 07777);
  }
  if (Calls().close(fd) != 0) {
    const int error = errno;
    ::unlink(staged.temp_path.c_str());
    FreeSlot(slot);
    return error;
  }
  files_.push_back(std::move(staged));
  slots_.push_back(slot);
  return 0;
}

void Stage::Retire(const std::string& path) { retired_.push_back(ResolvedPath(path)); }

int Stage::Commit(bool sync, std::string& failed_path) {
  failed_path.clear();
  int error = 0;
  for (std::size_t i = 0; sync && error == 0 && i < files_.size(); ++i) {
    error = SyncPath(files_[i].temp_path);
    if (error != 0) failed_path = files_[i].path;
  }
  if (error != 0) {
    Abandon();
    return error;
  }
  SignalsHeld held;
  // Each file replaced keeps a second name until all are renamed, so that a
  // failed rename can put the earlier ones back.
  std::vector<std::string> backups(files_.size());
  for (std::size_t i = 0; i < files_.size(); ++i) {
    if (!files_[i].replaces) continue;
    const std::string directory = DirectoryOf(files_[i].path);
    const std::string name =
        TemporaryName(directory, files_[i].path.substr(directory.size(), 200), program_);
    if (::link(files_[i].path.c_str(), name.c_str()) == 0) backups[i] = name;
  }
  std::size_t renamed = 0;
  for (; renamed < files_.size(); ++renamed) {
    const StagedFile& file = files_[renamed];
    if (Calls().rename(file.temp_path.c_str(), file.path.c_str()) != 0) {
      error = errno;
      failed_path = file.path;
      break;
    }
  }
  if (error != 0) {
    for (std::size_t i = 0; i < renamed; ++i) {
      if (!backups[i].empty()) {
        if (Calls().rename(backups[i].c_str(), files_[i].path.c_str()) == 0) backups[i].clear();
      } else if (!files_[i].replaces) {
        ::unlink(files_[i].path.c_str());
      }
    }
  } else {
    for (const std::string& path : retired_) ::unlink(path.c_str());
  }
  for (const std::string& backup : backups)
    if (!backup.empty()) ::unlink(backup.c_str());
  // The directories to flush once the new names are in them.
  std::vector<std::string> directories;
  if (error == 0) {
    for (std::size_t i = 0; i < files_.size(); ++i) {
      const std::string directory = DirectoryOf(files_[i].path);
      bool seen = false;
      for (const std::string& d : directories) seen = seen || d == directory;
      if (!seen) directories.push_back(directory);
      FreeSlot(slots_[i]);
    }
    files_.clear();
    slots_.clear();
  }
  Abandon();
  // The files are in place by now: a directory that cannot be flushed
  // changes nothing of that.
  for (std::size_t i = 0; sync && error == 0 && i < directories.size(); ++i) {
    const std::string directory = directories[i].empty() ? "." : directories[i];
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) continue;
    ::fsync(fd);
    ::close(fd);
  }
  return error;
}

void Stage::Abandon() {
  for (std::size_t i = 0; i < files_.size(); ++i) {
    ::unlink(files_[i].temp_path.c_str());
    FreeSlot(slots_[i]);
  }
  files_.clear();
  slots_.clear();
  retired_.clear();
}

int OpenTemporary(const std::string& temp_path, int flags) {
  const int fd = Calls().open(temp_path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && info.st_size > 0 && ::ftruncate(fd, 0) != 0) {
    const int error = errno;
    Calls().close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

Target CheckTarget(const std::string& path, const std::vector<std::string>& inputs) {
  Target target;
  struct stat info {};
  if (::stat(ResolvedPath(path).c_str(), &info) != 0) return target;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    struct stat input {};
    if (!inputs[i].empty() && ::stat(inputs[i].c_str(), &input) == 0 &&
        input.st_dev == info.st_dev && input.st_ino == info.st_ino) {
      target.kind = TargetKind::Input;
      target.input = i;
      return target;
    }
  }
  target.kind = S_ISREG(info.st_mode)   ? TargetKind::File
                : S_ISDIR(info.st_mode) ? TargetKind::Directory
                                        : TargetKind::Special;
  return target;
}

std::string TargetRefusal(const Target& target, const std::string& shown, const std::string& whose,
                          const std::vector<std::string>& inputs_shown, bool replace,
                          const std::string& advice) {
  const std::string named = whose.empty() ? shown : shown + " (" + whose + ")";
  switch (target.kind) {
    case TargetKind::Absent:
      return "";
    case TargetKind::File:
      if (replace) return "";
      return shown + " exists" + (whose.empty() ? "" : " (" + whose + ")") + ".  " + advice;
    case TargetKind::Directory:
      return named + " is a directory: name a file to write.";
    case TargetKind::Special:
      return named +
             " is not a plain file (a device, a pipe or a socket): only plain files are "
             "replaced.";
    case TargetKind::Input:
      break;
  }
  const std::string input =
      target.input < inputs_shown.size() ? inputs_shown[target.input] : std::string("an input");
  return named + " is " + input + ": a run never writes over its own input.";
}

void RemoveTemporariesNow() {
  for (Slot& slot : Slots)
    if (slot.used.load() != 0) ::unlink(slot.path);
}

}  // namespace staging
