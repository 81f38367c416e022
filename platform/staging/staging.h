// The files a run writes, staged: each is built under a temporary name of its
// own in the directory of the file it will replace, and all are renamed over
// their final names together once the run has ended as it should. A run that
// ends otherwise removes its temporaries, so the old files (or none) stay.
//
// A temporary is named after its file and the program, ".sales.dbf.loadtab-
// 4kQz9a", so that one left by SIGKILL or a power loss is recognisable; it is
// created with O_EXCL and O_NOFOLLOW (a planted link is never followed), with
// the mode of the file it replaces, else the umask's. A final name that is a
// symbolic link stands for the file the link points to: that file is
// replaced and the link kept. While a stage holds temporaries, a fault and
// every signal that would end the program by default remove them first, and
// the program then ends as it would have; a signal the program handles
// itself is left to its handler, which calls RemoveTemporariesNow where it
// ends the program.
// The file calls go through platform/staging/file_calls.h.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace staging {

// path with its symbolic links followed, also a last link whose target does
// not exist yet: the file that writing path creates or replaces.
std::string ResolvedPath(const std::string& path);

struct StagedFile {
  std::string path;       // the final name, links followed
  std::string temp_path;  // an empty file beside it, to be written by name
  bool replaces = false;  // a file of the final name existed when it was staged
};

class Stage {
 public:
  explicit Stage(std::string_view program) : program_(program) {}
  ~Stage() { Abandon(); }
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;

  // Creates the temporary for path (links followed). Returns 0, or the errno
  // of the failure: EISDIR or EPERM when path is a directory or not a
  // regular file, EACCES when it may not be written, the open's errno.
  [[nodiscard]] int Add(const std::string& path);
  const std::vector<StagedFile>& files() const { return files_; }
  const StagedFile& file(std::size_t index) const { return files_[index]; }
  // A file that the commit removes if it exists: a companion of a replaced
  // file that the new one does not have.
  void Retire(const std::string& path);

  // With sync, flushes each temporary to the disk first (and the directories
  // after). Then renames each temporary over its final name, in the order
  // added, and removes the retired files. Signals wait until it is done. A
  // rename that fails puts back the files already renamed, so that all stay
  // as they were, and removes the temporaries. Returns 0 or the errno of the
  // failure, failed_path then the final name at fault.
  [[nodiscard]] int Commit(bool sync, std::string& failed_path);
  // Removes the temporaries; the final names are left as they were.
  void Abandon();

 private:
  std::string program_;
  std::vector<StagedFile> files_;
  std::vector<int> slots_;  // each temporary's place for the signal handler
  std::vector<std::string> retired_;
};

// Opens a temporary that a stage made (by its temp_path) for writing with
// flags (O_WRONLY or O_RDWR, O_CREAT to make the file where there is none),
// not following a link, and empties it only if
// something wrote to it: truncating a file makes some file systems (ext4)
// flush it at its close, which a new file has no need of. Returns the
// descriptor, or -1 with errno set.
int OpenTemporary(const std::string& temp_path, int flags);

// What stands at a name a run will write, looked at before anything is
// written: nothing, a plain file, a directory, another kind of file (a
// device, a pipe, a socket), or one of the run's inputs (the same file,
// also through links or another spelling of its path); input is then its
// index in inputs. Inputs that do not exist are passed over.
enum class TargetKind { Absent, File, Directory, Special, Input };
struct Target {
  TargetKind kind = TargetKind::Absent;
  std::size_t input = 0;
};
Target CheckTarget(const std::string& path, const std::vector<std::string>& inputs);

// Why a run may not write a target, in words, or "" when it may. shown is
// its name as the user sees it, whose what it is ("the memo file of
// DATA.V2"; empty for the run's main file); inputs_shown the inputs in the
// same way ("the ASCII file IN2.DBT"). An existing plain file is refused
// unless replace (the user said so), with advice ("Use --overwrite to
// replace it."): "DATA.DBT exists (the memo file of DATA.V2).  Use ...".
std::string TargetRefusal(const Target& target, const std::string& shown, const std::string& whose,
                          const std::vector<std::string>& inputs_shown, bool replace,
                          const std::string& advice);

// For a signal handler: removes the temporaries of every stage with
// async-signal-safe calls. The stages' handlers call it themselves; a
// program's own handler that ends the program calls it too.
void RemoveTemporariesNow();

}  // namespace staging
