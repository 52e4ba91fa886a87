#pragma once
// The output. An output that is a regular file (or none yet) is replaced: the
// script is written to a temporary file in the output's folder and renamed
// onto the output name only once it is complete, so a failed run never
// leaves an empty or half-written script and never touches an earlier file of
// that name. Anything else (a device, a FIFO, a descriptor named as
// /dev/fd/N or /dev/stdout, standard output given as "-") is written through:
// opened as it is, never replaced, and written only once the translation has
// succeeded, from a copy of the script kept in the temporary folder meanwhile.
#include <string>
#include <string_view>

#include "driver/outname.hpp"

namespace brelt {

class scriptwriter;

/// The temporary folder: $TMPDIR, else /tmp.
std::string temporaryfolder();

/// The output being written: a temporary file that becomes the output on
/// commit, or an output written through at the commit.
class outfile {
 public:
  /// The output name that stands for standard output.
  static constexpr std::string_view standardoutput = "-";
  /// Opens the output (standard output for "-"); false when it cannot be
  /// written (the name is empty or too long, the output is a directory or not
  /// writable, the folder is missing or not writable, a device that cannot
  /// be opened) or when it is the file open as sourcefd (-1: no such check).
  bool open(const std::string& outname, int sourcefd = -1);
  /// The descriptor to write the script to: the temporary file, or where
  /// the script waits until it is written through (-1: in memory).
  int fd() const { return fd_; }
  /// The output's name, as opened.
  const std::string& name() const { return outname_; }
  /// The descriptor of an output written through, else -1.
  int target() const { return target_; }
  /// Whether the output is written through (standard output, a device, a
  /// FIFO, one of the process's descriptors) rather than replaced.
  bool through() const { return throughstdout_ || target_ >= 0 || closedatstart_; }
  /// The script complete: flushed into fd(), its permissions set. False on
  /// any error, with nothing changed (scratchfailed says whether the
  /// temporary folder failed).
  bool prepare(scriptwriter& script);
  /// The last step before the commit, taken right before it (a name beside
  /// an output is one that SIGKILL would leave): the name beside an
  /// existing output that the rename goes from. False on an error, with
  /// nothing changed.
  bool setaside();
  /// Whether the failed prepare was the scratch file of an output written
  /// through, in the temporary folder.
  bool scratchfailed() const { return scratchfailed_; }
  /// Makes the prepared script the output: renames or links the temporary
  /// file onto the output name, or copies the script into the output
  /// written through. False on any error (then the temporary file is
  /// removed). The caller holds the signals (signalsheld) from the first
  /// commit of a run to its last.
  bool commit(scriptwriter& script);
  /// prepare and commit under a hold of their own, for a script written
  /// straight to fd() (tests).
  bool commit();
  /// From now on a successful commit ends the process at once with status
  /// 0, so that nothing comes between the output's change and the status
  /// (not even a SIGKILL, but in the commit's own last system call). The
  /// caller writes out its messages before.
  void endprocessatcommit() { endatcommit_ = true; }
  /// Removes the temporary file (a failed run).
  void discard();
  /// A new file without a name (after open), for the script's parts that
  /// wait to be put together: it vanishes with its descriptor, however the
  /// run ends. In the output's folder, or in the temporary folder for an
  /// output written through. -1 where the system or the file system has no
  /// such files.
  int unnamed() const;
  ~outfile();

 private:
  bool openthrough(const std::string& outname, int alias, int sourcefd);
  std::string outname_;
  std::string tempname_;
  int fd_ = -1;
  int target_ = -1;
  bool closetarget_ = false;
  bool throughstdout_ = false;
  bool existed_ = false;
  bool closedatstart_ = false;
  bool scratchfailed_ = false;
  bool endatcommit_ = false;
  int slot_ = -1;  // where a signal handler finds the temporary name
  unsigned mode_ = 0;
};

}  // namespace brelt
