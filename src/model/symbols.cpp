#include "model/symbols.hpp"

#include <array>
#include <unordered_map>
#include <unordered_set>

#include "diagnostics/dumps.hpp"
#include "diagnostics/messages.hpp"
#include "driver/fatal.hpp"
#include "parser/stream.hpp"
#include "scanner/scanner.hpp"

namespace brelt {

namespace {

// Where an entry stands in the order the lookups would scan the scopes:
// slot by slot, variables before parameters, then declaration order.
struct scanpos {
  int32_t scope;
  int32_t table;
  int32_t position;
  bool operator<(const scanpos& other) const {
    if (scope != other.scope) return scope < other.scope;
    if (table != other.table) return table < other.table;
    return position < other.position;
  }
};

struct firstmatch {
  scanpos where;
  int32_t type;
};

// Case-folded name -> the entry a front-to-back scan would find first.
std::unordered_map<std::string, firstmatch> byfoldedname;
// Exact names per scope and table, for the same-table duplicate check.
std::vector<std::array<std::unordered_set<std::string>, 2>> exactnames;

std::string fold(std::string_view name) {
  std::string folded(name);
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

const firstmatch* lookup(std::string_view name) {
  auto found = byfoldedname.find(fold(name));
  return found == byfoldedname.end() ? nullptr : &found->second;
}

// The parser passes root[varscope] or the last slot; anything else is looked
// for slot by slot. -1 when the scope is not part of root at all.
int32_t slotof(const treenode& scope) {
  const auto at = [&](int32_t i) {
    return i >= 0 && i < static_cast<int32_t>(root.size()) && root[i].get() == &scope;
  };
  if (at(varscope)) return varscope;
  if (at(static_cast<int32_t>(root.size()) - 1)) return static_cast<int32_t>(root.size()) - 1;
  for (int32_t i = 0; i < static_cast<int32_t>(root.size()); ++i)
    if (at(i)) return i;
  return -1;
}

bool declaredintable(int32_t slot, const std::vector<symbolentry>& table, int kind,
                     const std::string& name) {
  if (slot < 0) {
    for (const symbolentry& entry : table)
      if (entry.name == name) return true;
    return false;
  }
  if (static_cast<std::size_t>(slot) >= exactnames.size()) return false;
  return exactnames[slot][kind].count(name) != 0;
}

void remember(int32_t slot, int kind, int32_t position, const symbolentry& entry) {
  if (slot < 0) return;  // not in root: no scan would ever see it
  if (static_cast<std::size_t>(slot) >= exactnames.size()) exactnames.resize(slot + 1);
  exactnames[slot][kind].insert(entry.name);
  const firstmatch candidate{{slot, kind, position}, entry.type};
  auto [found, added] = byfoldedname.try_emplace(fold(entry.name), candidate);
  // A global declared after functions comes first in scan order.
  if (!added && candidate.where < found->second.where) found->second = candidate;
}

// Appends "_" until no other scope uses the name, with the warnings.
std::string freename(std::string_view name) {
  std::string current(name);
  bool renamed = false;
  while (variableexists(current)) {
    const int length = static_cast<int>(current.size());
    say("%d: WARNING: variable %.*s already exists (outside this scope).\n"
        "attempting to rename to \"%.*s_\"!\n",
        linecount, length, current.data(), length, current.data());
    if (!renamed)
      say("FAIR WARNING: brelt can't track this perfectly.  it might be better to rename one "
          "instance.\n");
    renamed = true;
    current = renamevariable(current);
  }
  return current;
}

}  // namespace

int addtosymboltable(treenode& scope, int kind, int32_t type, int32_t arraysize,
                     std::string_view name) {
  std::string stored = freename(name);
  if (kind == 1 && scope.name && *scope.name == "main") {
    say("%d: void main must not have any arguments (prototype: void main();)\n", linecount);
    parseexit(stackbuffer);
  }
  std::vector<symbolentry>& table = kind == 0 ? scope.symbols : scope.arguments;
  const int32_t slot = slotof(scope);
  const int tableno = kind == 0 ? 0 : 1;
  if (declaredintable(slot, table, tableno, stored)) {
    say("\nerror: multiple declarations of variable: %.*s inside same scope\n"
        "printing symboltable:\n",
        static_cast<int>(stored.size()), stored.data());
    printsymboltable();
    endrun(1);
  }
  table.push_back(symbolentry{type, arraysize, std::move(stored)});
  remember(slot, tableno, static_cast<int32_t>(table.size()) - 1, table.back());
  return 1;
}

int variableexists(std::string_view name) {
  const firstmatch* found = lookup(name);
  return found != nullptr && found->where.scope < nooffuncs - 1 ? 1 : 0;
}

std::string renamevariable(std::string_view name) {
  std::string renamed;
  renamed.reserve(name.size() + 1);
  renamed.append(name);
  renamed.push_back('_');
  return renamed;
}

int32_t checksymboltable(std::string_view name) {
  const firstmatch* found = lookup(name);
  return found != nullptr ? found->type : -1;
}

void clearsymbolindex() {
  byfoldedname.clear();
  exactnames.clear();
}

}  // namespace brelt
