#pragma once
// The source of a run, whole in memory. A regular file is mapped: its pages
// are in the page cache already, and reading would copy them into fresh
// memory, whose first touch costs a good part of a large run. Anything else
// (a pipe, a device, an empty or unmappable file, a file that grew
// meanwhile) is read into memory of its own. Nothing in the model points
// into the source, so the pages of a mapped one that the scan has passed
// leave the resident set: a page read again comes back from the file.
//
// A mapped file that someone else cuts short while it is scanned raises
// SIGBUS on its missing pages: the run then ends as a failed read does,
// after the messages already made, without its temporary file.
#include <cstddef>
#include <memory>
#include <string_view>

namespace brelt {

/// Opens the source file for reading and gives its size when it is a
/// regular file (0 otherwise); -1 when it cannot be opened or is a directory.
int opensource(const char* path, std::size_t& size);
/// Standard input as the source; -1 when it was closed (closed: the caller
/// left it so) or is a directory. size is as for opensource, for a regular
/// file whose offset is at its start, which is then mapped like a named
/// source and left at its end, where reading it would leave it; a file the
/// caller has read part of the way, a pipe or a device is read (size 0).
int openstdin(bool closed, std::size_t& size);

class sourcetext {
 public:
  sourcetext() = default;
  sourcetext(const sourcetext&) = delete;
  sourcetext& operator=(const sourcetext&) = delete;
  ~sourcetext();
  std::string_view view() const { return {bytes_, size_}; }
  /// A source that is not a regular file (a pipe, a device, a terminal) is
  /// read up to this size: one that goes on (a generator, /dev/zero) ends
  /// the run with a message, before it takes the machine's memory.
  static constexpr std::size_t readlimit = std::size_t{1} << 30;
  /// Maps or reads the file open as fd, whose size as a regular file is
  /// filesize (0 for anything else); false when a read fails or a source
  /// that is not a regular file holds more than readlimit (toolarge).
  bool load(int fd, std::size_t filesize);
  bool toolarge() const { return toolarge_; }
  /// From now on the scanner's progress gives back the mapped pages it has
  /// passed (see releasebehind). One source at a time.
  void releaseasscanned();
  /// Gives back the mapped pages that lie wholly before reached - YYLMAX.
  void releasebehind(const char* reached) noexcept;

 private:
  bool map(int fd, std::size_t filesize);
  bool readall(int fd, std::size_t sizehint);
  void grow(std::size_t capacity);
  char* bytes_ = nullptr;
  std::size_t size_ = 0;
  std::unique_ptr<char[]> read_;  // the memory read into; none when mapped
  std::size_t capacity_ = 0;
  const char* released_ = nullptr;  // the mapped pages before it are given back
  bool toolarge_ = false;
};

}  // namespace brelt
