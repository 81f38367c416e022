#include "many/many.h"

#include <errno.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "fields/text.h"

namespace many {
namespace {

constexpr int Handled[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The running children, where the signal handler finds them; 0 is a free slot.
constexpr int MaxSlots = 256;
volatile sig_atomic_t Running[MaxSlots];
volatile sig_atomic_t Stopping = 0;  // the signal that stops the run, or 0

extern "C" void OnStop(int sig) {
  const int saved_errno = errno;
  if (Stopping == 0) Stopping = sig;
  for (int i = 0; i < MaxSlots; ++i)
    if (Running[i] > 0) kill(static_cast<pid_t>(Running[i]), sig);
  errno = saved_errno;
}

enum class Status { NotStarted, Refused, Converted, Failed, Stopped };

struct Outcome {
  Status status = Status::NotStarted;
  int code = 0;          // the exit status, or the signal that ended it
  std::string messages;  // its stderr, or why it was refused
};

struct Child {
  pid_t pid = 0;
  int messages = -1;  // the memory file its stderr went to
  std::size_t file = 0;
};

std::string SignalName(int sig) {
  const char* name = sigabbrev_np(sig);
  std::string text = name != nullptr ? "SIG" : "signal ";
  text.append(name != nullptr ? std::string(name) : std::to_string(sig));
  return text;
}

std::string ReadAll(int fd) {
  std::string text;
  if (lseek(fd, 0, SEEK_SET) != 0) return text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

// The child's side of a fork: the signals as the program had them before
// the run, stderr into the memory file, the single run, its end.
[[noreturn]] void RunChild(int messages, const struct sigaction* before, const sigset_t& mask,
                           const std::function<int(std::size_t)>& run, std::size_t file) {
  for (std::size_t i = 0; i < std::size(Handled); ++i) sigaction(Handled[i], &before[i], nullptr);
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  if (dup2(messages, STDERR_FILENO) < 0) _exit(1);
  close(messages);
  const int status = run(file);
  std::fflush(nullptr);
  std::exit(status);
}

void WriteText(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stderr); }

// Each file's status and messages in the order given, then the totals.
void WriteSummary(const std::vector<File>& files, const std::vector<Outcome>& outcomes) {
  int counts[5] = {};
  std::string text;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const Outcome& outcome = outcomes[i];
    ++counts[static_cast<int>(outcome.status)];
    text += files[i].shown + ": ";
    switch (outcome.status) {
      case Status::Converted:
        text += "converted.\n";
        break;
      case Status::Failed:
        text += "failed (exit status " + std::to_string(outcome.code) + ").\n";
        break;
      case Status::Refused:
        text += "not converted.\n";
        break;
      case Status::Stopped:
        text += "stopped by " + SignalName(outcome.code) + ".\n";
        break;
      case Status::NotStarted:
        text += "not started.\n";
        break;
    }
    std::size_t at = 0;
    while (at < outcome.messages.size()) {
      std::size_t end = outcome.messages.find('\n', at);
      if (end == std::string::npos) end = outcome.messages.size();
      text.append("  ").append(outcome.messages, at, end - at).push_back('\n');
      at = end + 1;
    }
  }
  text += std::to_string(files.size()) + (files.size() == 1 ? " file: " : " files: ") +
          std::to_string(counts[static_cast<int>(Status::Converted)]) + " converted";
  const std::pair<Status, const char*> others[] = {{Status::Failed, "failed"},
                                                   {Status::Refused, "not converted"},
                                                   {Status::Stopped, "stopped"},
                                                   {Status::NotStarted, "not started"}};
  for (const auto& [status, word] : others)
    if (counts[static_cast<int>(status)] != 0)
      text += ", " + std::to_string(counts[static_cast<int>(status)]) + " " + word;
  WriteText(text + ".\n");
}

}  // namespace

std::vector<std::string> Clashes(const std::vector<File>& files) {
  std::vector<std::string> refusals(files.size());
  auto refuse = [&](std::size_t file, const std::string& why) {
    if (refusals[file].empty()) refusals[file] = why;
  };
  std::map<std::string, std::vector<std::size_t>> writers;
  for (std::size_t i = 0; i < files.size(); ++i)
    for (const std::string& output : files[i].outputs) {
      std::vector<std::size_t>& by = writers[output];
      if (by.empty() || by.back() != i) by.push_back(i);
    }
  for (std::size_t i = 0; i < files.size(); ++i)
    for (std::size_t k = 0; k < files[i].outputs.size(); ++k)
      for (std::size_t other : writers[files[i].outputs[k]])
        if (other != i)
          refuse(i, files[i].outputs_shown[k] + " would also be written for " + files[other].shown +
                        ": rename one of the two or convert them in separate runs.");

  // The inputs by the file they are, so that a link or another spelling of
  // a path is found too.
  std::map<std::pair<dev_t, ino_t>, std::size_t> inputs;
  struct stat info {};
  for (std::size_t i = 0; i < files.size(); ++i)
    for (const std::string& input : files[i].inputs)
      if (stat(input.c_str(), &info) == 0) inputs.emplace(std::pair(info.st_dev, info.st_ino), i);
  for (std::size_t i = 0; i < files.size(); ++i)
    for (std::size_t k = 0; k < files[i].outputs.size(); ++k) {
      if (stat(files[i].outputs[k].c_str(), &info) != 0) continue;
      const auto found = inputs.find(std::pair(info.st_dev, info.st_ino));
      // A file's own inputs are its single run's to check.
      if (found == inputs.end() || found->second == i) continue;
      refuse(i, files[i].outputs_shown[k] + " is an input of " + files[found->second].shown +
                    ": name another --output-dir.");
    }
  return refusals;
}

std::string OutputName(const std::string& directory, const std::string& input,
                       const std::string& extension) {
  const std::size_t slash = input.rfind('/');
  std::string name = slash == std::string::npos ? input : input.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  bool lower = false;
  for (char c : name) lower = lower || (c >= 'a' && c <= 'z');
  std::string suffix = extension;
  for (char& c : suffix)
    if (!lower && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  std::string path = directory;
  if (!path.ends_with('/')) path += '/';
  return path + name + "." + suffix;
}

namespace {

// Why directory cannot take the run's files ("OUT is not a directory."), or "".
std::string DirectoryRefusal(const std::string& directory, const std::string& shown) {
  struct stat info {};
  if (stat(directory.c_str(), &info) != 0) {
    const int error = errno;
    if (error == ENOENT) return shown + " does not exist: make it first (mkdir " + directory + ").";
    return shown + " cannot be used: " + std::strerror(error) + ".";
  }
  if (!S_ISDIR(info.st_mode)) return shown + " is not a directory: name one with --output-dir.";
  return "";
}

}  // namespace

int CommandLineRefusal(const fields::CommandLine& line, const Needs& needs) {
  std::string refusal;
  if (line.output_dir.empty())
    refusal = "--jobs needs --output-dir.";
  else if (!line.batch)
    refusal = "--output-dir needs --batch.";
  else if (line.names.size() <= needs.leading)
    refusal = "--output-dir needs " + std::string(needs.names) + ".";
  for (std::size_t i = needs.leading; refusal.empty() && i < line.names.size(); ++i)
    if (!needs.standard_input.empty() && line.names[i] == needs.standard_input)
      refusal = std::string(needs.standard_input) +
                " (standard input) cannot be one of the files of --output-dir: name the files.";
  const std::string program(needs.program);
  if (!refusal.empty()) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program.c_str(), refusal.c_str(),
                 program.c_str());
    return 2;
  }
  if (const std::string why =
          DirectoryRefusal(line.output_dir, fields::ShownName(line.output_dir, true));
      !why.empty()) {
    std::fprintf(stderr, "%s: --output-dir %s\n", program.c_str(), why.c_str());
    return 1;
  }
  return 0;
}

int Processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

int Run(const std::vector<File>& files, const Options& options,
        const std::function<int(std::size_t)>& run) {
  std::vector<Outcome> outcomes(files.size());
  const std::vector<std::string> refusals = Clashes(files);
  for (std::size_t i = 0; i < files.size(); ++i)
    if (!refusals[i].empty()) outcomes[i] = {Status::Refused, 0, refusals[i]};

  sigset_t handled;
  sigemptyset(&handled);
  for (int sig : Handled) sigaddset(&handled, sig);
  sigset_t mask;
  sigprocmask(SIG_BLOCK, &handled, &mask);
  // An ignored signal (nohup) stays ignored, for the children too.
  struct sigaction before[std::size(Handled)];
  struct sigaction stop {};
  stop.sa_handler = OnStop;
  sigemptyset(&stop.sa_mask);
  for (std::size_t i = 0; i < std::size(Handled); ++i) {
    sigaction(Handled[i], nullptr, &before[i]);
    if (before[i].sa_handler == SIG_DFL && (before[i].sa_flags & SA_SIGINFO) == 0)
      sigaction(Handled[i], &stop, nullptr);
  }
  for (int i = 0; i < MaxSlots; ++i) Running[i] = 0;
  Stopping = 0;
  sigprocmask(SIG_SETMASK, &mask, nullptr);

  const int jobs = std::max(1, std::min(options.jobs, MaxSlots));
  std::vector<Child> children(static_cast<std::size_t>(jobs));
  std::size_t next = 0, ended = 0, failed = 0;
  int running = 0;
  auto show_progress = [&] {
    if (!options.progress) return;
    std::string line = "\r";
    line.append(std::to_string(ended)).append(" of ").append(std::to_string(files.size()));
    line.append(" files");
    if (failed != 0) line.append(", ").append(std::to_string(failed)).append(" failed");
    WriteText(line);
  };
  show_progress();
  std::fflush(nullptr);
  for (;;) {
    while (running < jobs && next < files.size()) {
      const std::size_t file = next;
      if (outcomes[file].status == Status::Refused) {
        ++next, ++ended, ++failed;
        continue;
      }
      std::size_t slot = 0;
      while (children[slot].pid != 0) ++slot;
      const int messages = memfd_create("messages", MFD_CLOEXEC);
      if (messages < 0) {
        outcomes[file] = {Status::Failed, 1,
                          std::string("its messages could not be kept: ") + std::strerror(errno)};
        ++next, ++ended, ++failed;
        continue;
      }
      // No signal between the test and the child's place in Running.
      sigprocmask(SIG_BLOCK, &handled, nullptr);
      if (Stopping != 0) {
        sigprocmask(SIG_SETMASK, &mask, nullptr);
        close(messages);
        break;
      }
      const pid_t pid = fork();
      if (pid == 0) RunChild(messages, before, mask, run, file);
      if (pid < 0) {
        const int error = errno;
        sigprocmask(SIG_SETMASK, &mask, nullptr);
        close(messages);
        outcomes[file] = {Status::Failed, 1,
                          std::string("its run could not be started: ") + std::strerror(error)};
        ++next, ++ended, ++failed;
        continue;
      }
      children[slot] = {pid, messages, file};
      Running[slot] = pid;
      sigprocmask(SIG_SETMASK, &mask, nullptr);
      ++next, ++running;
    }
    if (running == 0) break;
    int wait_status = 0;
    const pid_t pid = waitpid(-1, &wait_status, 0);
    if (pid < 0) {
      if (errno == EINTR) continue;
      break;
    }
    std::size_t slot = 0;
    while (slot < children.size() && children[slot].pid != pid) ++slot;
    if (slot == children.size()) continue;
    Child& child = children[slot];
    Outcome& outcome = outcomes[child.file];
    outcome.messages = ReadAll(child.messages);
    close(child.messages);
    if (WIFSIGNALED(wait_status)) {
      outcome.status = Status::Stopped;
      outcome.code = WTERMSIG(wait_status);
    } else {
      outcome.code = WEXITSTATUS(wait_status);
      outcome.status = outcome.code == 0 ? Status::Converted : Status::Failed;
    }
    if (outcome.status != Status::Converted) ++failed;
    sigprocmask(SIG_BLOCK, &handled, nullptr);
    Running[slot] = 0;
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    child = {};
    --running, ++ended;
    show_progress();
  }
  if (options.progress) WriteText("\n");
  WriteSummary(files, outcomes);
  std::fflush(stderr);

  const int stopped_by = Stopping;
  for (std::size_t i = 0; i < std::size(Handled); ++i) sigaction(Handled[i], &before[i], nullptr);
  if (stopped_by != 0) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(stopped_by, &fallback, nullptr);
    raise(stopped_by);
  }
  for (const Outcome& outcome : outcomes)
    if (outcome.status != Status::Converted) return 1;
  return 0;
}

}  // namespace many
