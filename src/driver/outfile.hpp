#pragma once
// The output file. The script is written to a temporary file created beside
// the output, and renamed onto the output name only once it is complete, so a
// failed run never leaves an empty or half-written script and never touches
// an earlier file of that name.
#include <string>
#include <string_view>

namespace brelt {

/// The source path with everything from the first ".c" of its file-name part
/// on replaced by ".qsc", or ".qsc" appended when that part has no ".c".
std::string getoutfilename(std::string_view source);

/// From now on, a run ended by a signal from the terminal, a closed pipe or
/// kill (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE) first removes the
/// temporary file of the outfile being written, and a file-size limit makes
/// writes fail (reported as a write error) instead of ending the process.
void cleanuponsignals();
/// For a signal handler that ends the process itself: removes the temporary
/// file of the outfile being written. Async-signal-safe.
void removetemporary();

/// A temporary file in the output's folder that becomes the output on commit.
class outfile {
 public:
  /// Creates the temporary file; false when the output cannot be created
  /// there (the name is empty, the output is a directory or not writable,
  /// the folder is missing or not writable).
  bool open(const std::string& outname);
  /// The descriptor to write the script to.
  int fd() const { return fd_; }
  /// Closes the temporary file and renames it onto the output name; false on
  /// any error (then the temporary file is removed).
  bool commit();
  /// Removes the temporary file (a failed run).
  void discard();
  /// A new file without a name in the output's folder (after open), for the
  /// script's parts that wait to be put together: it vanishes with its
  /// descriptor, however the run ends. -1 where the system or the file
  /// system has no such files.
  int unnamed() const;
  ~outfile() { discard(); }

 private:
  std::string outname_;
  std::string tempname_;
  int fd_ = -1;
  unsigned mode_ = 0;
};

}  // namespace brelt
