// The functions of the model by name: the scan the emitter and the driver use
// to find main, and an index for the parser's check that a name is defined
// only once (a source may define a hundred thousand functions).
#include "model/flatindex.hpp"
#include "model/tree.hpp"

namespace brelt {

namespace {

// Slot numbers by exact name. An entry is checked against root when found,
// so entries of an earlier run's tree are never believed.
flatindex functionnames;

}  // namespace

int32_t scopecount() {
  const auto size = static_cast<int32_t>(root.size());
  return nooffuncs < size ? nooffuncs : size;
}

int32_t findfunction(std::string_view name) {
  for (int32_t i = 1; i < scopecount(); ++i)
    if (root[i] && root[i]->name && *root[i]->name == name) return i;
  return -1;
}

bool functiondefined(std::string_view name) {
  return functionnames.find(namehash<false>(name), [&](const entryplace& p) {
           const auto slot = static_cast<std::size_t>(p.scope);
           return slot < root.size() && root[slot] && root[slot]->name == name;
         }) != nullptr;
}

void namefunction(std::string_view name) {
  const auto slot = static_cast<int32_t>(root.size() - 1);
  functionnames.insert(namehash<false>(name), {slot, 0, 0});
  root.back()->name = name;
}

void clearfunctionindex() { functionnames.clear(); }

}  // namespace brelt
