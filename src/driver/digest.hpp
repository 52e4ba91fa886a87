#pragma once
// The SHA-256 digest of a script, which its line map names so that a reader
// can tell whether the map describes the script beside it (the same digest
// as sha256sum prints).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace brelt {

class sha256 {
 public:
  sha256();
  /// portable: the plain rounds even where the processor has SHA
  /// instructions (for tests, which hold the two together).
  explicit sha256(bool portable) : sha256() { portable_ = portable; }
  /// Takes in the next bytes.
  void add(std::string_view bytes);
  /// The digest of everything added, as 64 lowercase hexadecimal digits.
  /// Once only.
  std::string hex();

 private:
  void blocks(const unsigned char* data, std::size_t count);
  void block(const unsigned char* data);
  bool portable_ = false;
  std::array<uint32_t, 8> state_;
  unsigned char pending_[64];
  std::size_t pendingsize_ = 0;
  uint64_t length_ = 0;  // bytes added
};

/// The size and digest of what the file open as fd holds, from its start
/// (read, never moved); false when reading fails.
bool digestfile(int fd, uint64_t& size, std::string& digest);

}  // namespace brelt
