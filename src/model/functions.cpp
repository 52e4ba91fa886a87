// The functions of the model by name: the scan the emitter and translate() use
// to find main, and an index for the parser's check that a name is defined
// only once (a source may define a hundred thousand functions).
#include "model/flatindex.hpp"
#include "model/tree.hpp"

namespace brelt {

namespace {

// Slot numbers by name, hashed with letter case ignored, so that one index
// answers for the exact name (the parser's check of a second definition)
// and for the name in any case (a fresh name of -frename-uses). An entry is
// checked against root when found, so entries of an earlier run's tree are
// never believed.
flatindex<functionplace> functionnames;

}  // namespace

int32_t scopecount() {
  const auto size = static_cast<int32_t>(root.size());
  return nooffuncs < size ? nooffuncs : size;
}

namespace {

bool samefolded(std::string_view a, std::string_view b) {
  const auto lower = [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + 'a' - 'A') : byte;
  };
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// The place of a function named with namefunction whose name is name,
// exactly or with letter case ignored; null when there is none.
template <bool folded>
const functionplace* named(std::string_view name) {
  return functionnames.find(namehash<true>(name), [&](const functionplace& p) {
    const auto slot = static_cast<std::size_t>(p.scope);
    if (slot >= root.size() || !root[slot] || !root[slot]->name) return false;
    return folded ? samefolded(*root[slot]->name, name) : *root[slot]->name == name;
  });
}

}  // namespace

int32_t findfunction(std::string_view name) {
  // The parser names each function with namefunction, and a name only once
  // (it asks functiondefined first), so the index has the one answer; the
  // scan is for a scope named otherwise (a test's model). A source of a
  // hundred thousand functions asks for main twice.
  if (const functionplace* p = named<false>(name); p != nullptr && p->scope > 0 && p->scope < scopecount())
    return p->scope;
  for (int32_t i = 1; i < scopecount(); ++i)
    if (root[i] && root[i]->name && *root[i]->name == name) return i;
  return -1;
}

bool functiondefined(std::string_view name) { return named<false>(name) != nullptr; }

bool functiondefinedfolded(std::string_view name) { return named<true>(name) != nullptr; }

void namefunction(std::string_view name) {
  const auto slot = static_cast<int32_t>(root.size() - 1);
  functionnames.insert(namehash<true>(name), {slot});
  root.back()->name = name;
}

void clearfunctionindex() { functionnames.clear(); }

}  // namespace brelt
