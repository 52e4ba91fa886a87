#include "model/lines.hpp"

#include <memory>
#include <vector>

namespace brelt {

bool keeporigins = false;

namespace {

// A function's record: its three lines and where its variables' lines lie.
struct functionrecord {
  scopelines lines;
  uint32_t variablesfrom = 0;  // in functionvariables
  uint32_t variables = 0;
};
constexpr uint32_t forgotten = UINT32_MAX;  // variablesfrom of a record forgotten

// The records lie in chunks of consecutive slots, so that the functions a
// spool has written out give their chunks back: a source of a million
// one-line functions keeps a few chunks, not a record for every function
// it ever read. A record per function in a hash map on the scope cost
// oneline 10 MB with a line map a peak of 66.2 MiB (49.5 in chunks) and
// 1.53 x a default run's CPU (1.34; bench/DEVICES.md).
constexpr int32_t chunkslots = 1024;
struct chunk {
  functionrecord records[chunkslots];
  int32_t forgottencount = 0;
};
std::vector<std::unique_ptr<chunk>> chunks;  // chunks[slot / chunkslots]

std::vector<int32_t> globalvariables;
// The functions' variables, each function's together: a function is read
// whole before the next begins, so its variables come one after another,
// after those of every function before it.
std::vector<int32_t> functionvariables;

functionrecord* recordof(int32_t slot, bool make) {
  if (slot <= 0) return nullptr;
  const auto at = static_cast<std::size_t>(slot / chunkslots);
  if (at >= chunks.size()) {
    if (!make) return nullptr;
    chunks.resize(at + 1);
  }
  if (!chunks[at]) {
    if (!make) return nullptr;
    chunks[at] = std::make_unique<chunk>();
  }
  return &chunks[at]->records[slot % chunkslots];
}

}  // namespace

void recordline(int32_t slot, functionline which, int32_t line) {
  if (!keeporigins) return;
  functionrecord* record = recordof(slot, true);
  if (record == nullptr) return;
  switch (which) {
    case functionline::name: record->lines.name = line; break;
    case functionline::body: record->lines.body = line; break;
    case functionline::end: record->lines.end = line; break;
  }
}

void recordvariable(int32_t slot, int32_t line) {
  if (!keeporigins || slot < 0) return;
  if (slot == 0) {
    globalvariables.push_back(line);
    return;
  }
  functionrecord* record = recordof(slot, true);
  const std::size_t end = std::size_t{record->variablesfrom} + record->variables;
  if (record->variables == 0) {  // the first, or the first since it was forgotten
    record->variablesfrom = static_cast<uint32_t>(functionvariables.size());
  } else if (end != functionvariables.size()) {
    // Another function's variables came after this one's (a model built by
    // hand): its own move to the end.
    const std::vector<int32_t> own(functionvariables.begin() + record->variablesfrom,
                                   functionvariables.begin() + static_cast<std::ptrdiff_t>(end));
    record->variablesfrom = static_cast<uint32_t>(functionvariables.size());
    functionvariables.insert(functionvariables.end(), own.begin(), own.end());
  }
  functionvariables.push_back(line);
  ++record->variables;
}

scopelines sourcelinesof(int32_t slot) {
  const functionrecord* record = recordof(slot, false);
  return record != nullptr ? record->lines : scopelines{};
}

std::span<const int32_t> variablelinesof(int32_t slot) {
  if (slot == 0) return globalvariables;
  const functionrecord* record = recordof(slot, false);
  if (record == nullptr || record->variables == 0) return {};
  return std::span<const int32_t>(functionvariables).subspan(record->variablesfrom, record->variables);
}

void forgetlines(int32_t slot) {
  functionrecord* record = recordof(slot, false);
  if (record == nullptr) return;
  // The function written out is the last one read: its variables are the
  // last ones, and go.
  if (record->variables > 0 &&
      std::size_t{record->variablesfrom} + record->variables == functionvariables.size())
    functionvariables.resize(record->variablesfrom);
  if (record->variablesfrom == forgotten) return;
  *record = functionrecord{};
  record->variablesfrom = forgotten;
  const auto at = static_cast<std::size_t>(slot / chunkslots);
  if (++chunks[at]->forgottencount == chunkslots) chunks[at].reset();
}

void clearsourcelines() {
  std::vector<std::unique_ptr<chunk>>().swap(chunks);
  std::vector<int32_t>().swap(globalvariables);
  std::vector<int32_t>().swap(functionvariables);
}

}  // namespace brelt
