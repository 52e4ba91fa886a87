#include "model/lines.hpp"

#include <algorithm>
#include <memory>
#include <vector>

namespace brelt {

bool keeporigins = false;

namespace {

// The records of the functions' lines lie in chunks of consecutive slots,
// so that the functions a spool has written out give their chunks back: a
// source of a million one-line functions keeps a few chunks, not a record
// for every function it ever read. A record per function in a hash map on
// the scope cost oneline 10 MB with a line map a peak of 66.2 MiB (49.5 in
// chunks of 20-byte records, 43.4 of 12-byte ones) and 1.53 x a default
// run's CPU (1.24; bench/DEVICES.md).
constexpr int32_t chunkslots = 1024;
constexpr int32_t forgotten = -1;  // the name's line of a record forgotten
struct chunk {
  scopelines records[chunkslots];
  int32_t forgottencount = 0;
};
std::vector<std::unique_ptr<chunk>> chunks;  // chunks[slot / chunkslots]

std::vector<int32_t> globalvariables;
// The functions' variables, each function's together: a function is read
// whole before the next begins, so its variables come one after another,
// after those of every function before it. Where each function's lie, for
// the functions that have any, in the order of their slots.
std::vector<int32_t> functionvariables;
struct variablerun {
  int32_t slot;
  uint32_t from;  // in functionvariables
  uint32_t count;
};
std::vector<variablerun> runs;

scopelines* recordof(int32_t slot, bool make) {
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

// The run of slot's variables, or null.
variablerun* runof(int32_t slot) {
  if (!runs.empty() && runs.back().slot == slot) return &runs.back();  // the function read last
  const auto found = std::lower_bound(runs.begin(), runs.end(), slot,
                                      [](const variablerun& run, int32_t s) { return run.slot < s; });
  return found != runs.end() && found->slot == slot ? &*found : nullptr;
}

}  // namespace

void recordline(int32_t slot, functionline which, int32_t line) {
  if (!keeporigins) return;
  scopelines* record = recordof(slot, true);
  if (record == nullptr) return;
  switch (which) {
    case functionline::name: record->name = line; break;
    case functionline::body: record->body = line; break;
    case functionline::end: record->end = line; break;
  }
}

void recordvariable(int32_t slot, int32_t line) {
  if (!keeporigins || slot < 0) return;
  if (slot == 0) {
    globalvariables.push_back(line);
    return;
  }
  const auto end = static_cast<uint32_t>(functionvariables.size());
  variablerun* run = runof(slot);
  if (run == nullptr) {
    // The first of the function's; a function before the last one read
    // (a model built by hand) goes into its place among them.
    const auto at = std::lower_bound(runs.begin(), runs.end(), slot,
                                     [](const variablerun& r, int32_t s) { return r.slot < s; });
    run = &*runs.insert(at, variablerun{slot, end, 0});
  } else if (run->from + run->count != end) {
    // Another function's variables came after this one's (a model built
    // by hand): its own move to the end.
    const std::vector<int32_t> own(functionvariables.begin() + run->from,
                                   functionvariables.begin() + run->from + run->count);
    run->from = end;
    functionvariables.insert(functionvariables.end(), own.begin(), own.end());
  }
  functionvariables.push_back(line);
  ++run->count;
}

scopelines sourcelinesof(int32_t slot) {
  const scopelines* record = recordof(slot, false);
  return record != nullptr && record->name != forgotten ? *record : scopelines{};
}

std::span<const int32_t> variablelinesof(int32_t slot) {
  if (slot == 0) return globalvariables;
  const variablerun* run = slot > 0 ? runof(slot) : nullptr;
  if (run == nullptr) return {};
  return std::span<const int32_t>(functionvariables).subspan(run->from, run->count);
}

void forgetlines(int32_t slot) {
  scopelines* record = recordof(slot, false);
  if (record == nullptr || record->name == forgotten) return;
  // The function written out is the last one read: its variables are the
  // last ones, and go.
  if (!runs.empty() && runs.back().slot == slot) {
    if (std::size_t{runs.back().from} + runs.back().count == functionvariables.size())
      functionvariables.resize(runs.back().from);
    runs.pop_back();
  } else if (variablerun* run = runof(slot)) {
    run->count = 0;  // its lines stay where they are until the end
  }
  *record = scopelines{forgotten, 0, 0};
  const auto at = static_cast<std::size_t>(slot / chunkslots);
  if (++chunks[at]->forgottencount == chunkslots) chunks[at].reset();
}

void clearsourcelines() {
  std::vector<std::unique_ptr<chunk>>().swap(chunks);
  std::vector<int32_t>().swap(globalvariables);
  std::vector<int32_t>().swap(functionvariables);
  std::vector<variablerun>().swap(runs);
}

}  // namespace brelt
