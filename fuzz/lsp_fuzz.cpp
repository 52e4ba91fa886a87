// Fuzz target: the language server through a whole session. The fuzzer's
// bytes are what a client sends (framed messages: initialize, documents and
// their edits, requests of every kind), read from a file in memory; the
// server's answers go to another. Beyond the sanitizers every session must
// hold: the server ends when its input does, with status 0 or 1, and all it
// wrote is whole framed messages, each JSON-RPC 2.0: a response with the id
// of a request (or null for a message it could not read), or a notification.
// And every message's JSON, its strings decoded in runs, is the value the
// JSON library reads from it (or refused where the library refuses it).
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lsp/framing.hpp"
#include "lsp/jsonread.hpp"
#include "lsp/server.hpp"

namespace {

void check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

int memoryfile(const char* name) {
  const int fd = memfd_create(name, 0);
  check(fd >= 0, "memfd_create");
  return fd;
}

// Everything the server wrote, checked message by message.
void checkanswers(std::string_view written) {
  constexpr std::string_view header = "Content-Length: ";
  while (!written.empty()) {
    check(written.substr(0, header.size()) == header, "a message begins with its length");
    written.remove_prefix(header.size());
    std::size_t length = 0;
    std::size_t digits = 0;
    while (digits < written.size() && written[digits] >= '0' && written[digits] <= '9')
      length = length * 10 + static_cast<std::size_t>(written[digits++] - '0');
    check(digits > 0 && written.substr(digits, 4) == "\r\n\r\n", "a header ends with a blank line");
    written.remove_prefix(digits + 4);
    check(length <= written.size(), "a message is whole");
    const nlohmann::json message = nlohmann::json::parse(written.substr(0, length), nullptr, false);
    written.remove_prefix(length);
    check(message.is_object() && message.value("jsonrpc", "") == "2.0", "a message is JSON-RPC 2.0");
    if (message.contains("method")) {
      check(message.at("method").is_string() && !message.contains("id"), "the server sends notifications only");
    } else {
      check(message.contains("id") && (message.contains("result") != message.contains("error")),
            "a response has an id and a result or an error");
    }
  }
}

// Each message as the server reads it, against the JSON library.
void checkreading(int in) {
  brelt::lsp::messagereader reader(in);
  std::string body, problem;
  for (;;) {
    const auto got = reader.next(body, problem);
    if (got == brelt::lsp::messagereader::outcome::end) break;
    if (got != brelt::lsp::messagereader::outcome::message) continue;
    const nlohmann::json expected = nlohmann::json::parse(body, nullptr, false);
    const nlohmann::json read = brelt::lsp::readjson(body, 0);
    check(expected.is_discarded() == read.is_discarded(), "a message refused as the JSON library refuses it");
    check(expected.is_discarded() || expected == read, "a message read as the JSON library reads it");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int in = memoryfile("lsp-in");
  static const int out = memoryfile("lsp-out");
  check(ftruncate(in, 0) == 0 && ftruncate(out, 0) == 0, "ftruncate");
  check(pwrite(in, data, size, 0) == static_cast<ssize_t>(size), "pwrite");
  check(lseek(in, 0, SEEK_SET) == 0, "lseek");
  checkreading(in);
  check(lseek(in, 0, SEEK_SET) == 0 && lseek(out, 0, SEEK_SET) == 0, "lseek");
  const int status = brelt::lsp::serve(in, out);
  check(status == 0 || status == 1, "the status is 0 or 1");
  std::string written(static_cast<std::size_t>(lseek(out, 0, SEEK_END)), '\0');
  check(pread(out, written.data(), written.size(), 0) == static_cast<ssize_t>(written.size()), "pread");
  checkanswers(written);
  return 0;
}
