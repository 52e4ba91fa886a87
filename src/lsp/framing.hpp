#pragma once
// The language server's transport: messages framed by a header block, as in
//
//   Content-Length: 52\r\n
//   \r\n
//   {"jsonrpc":"2.0","id":1,"method":"shutdown"}...
//
// read from one descriptor and written to another.
#include <cstddef>
#include <string>
#include <string_view>

namespace brelt::lsp {

/// Reads framed messages from a descriptor (standard input, a pipe, a file).
class messagereader {
 public:
  /// The largest body taken; a longer one is reported as soon as its
  /// header is read, and its bytes are passed over.
  static constexpr std::size_t largest = std::size_t{1} << 30;
  /// The longest header line taken; a longer one is a framing error.
  static constexpr std::size_t longestheader = 1 << 16;

  explicit messagereader(int fd) : fd_(fd) {}

  enum class outcome {
    message,  ///< body holds the next message's bytes
    broken,   ///< a header block that gives no usable length; problem says why
    end,      ///< the input ended (or failed), possibly in the middle of a message
  };
  /// The next message. After broken the reader goes on with the next header
  /// block; after end there is nothing more.
  outcome next(std::string& body, std::string& problem);
  /// True when more input is at hand: read already, or ready to be read.
  bool waiting() const;

 private:
  bool fill();
  bool readline(std::string& line, bool& toolong);
  bool readbody(std::size_t& length, std::string* body);

  int fd_;
  std::string buffer_;
  std::size_t at_ = 0;  // where the unread part of buffer_ begins
  std::size_t skipping_ = 0;  // the bytes of a refused message still to pass over
};

/// Writes one message with its header; false when the output is gone.
bool writemessage(int fd, std::string_view body);

}  // namespace brelt::lsp
