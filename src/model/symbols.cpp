#include "model/symbols.hpp"

#include <cstring>

#include "base/counters.hpp"
#include "base/fatal.hpp"
#include "base/messages.hpp"
#include "model/flatindex.hpp"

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

// One declaration as the index knows it: where it stands, its type and its
// name. A lookup that finds a name reads its record for the spelling and the
// type, so a short name is kept in the record itself, one cache line, and
// only a longer one goes to spellings (the entry's own string moves when its
// table grows, so the index cannot point at that).
struct declared {
  scanpos where;
  int32_t type;
  uint32_t length;
  bool exact;  // also in exactnames
  char text[11];  // a name of up to 11 bytes; else where it starts in spellings
};
static_assert(sizeof(declared) == 32, "two records to a cache line");

std::vector<declared, blockallocator<declared>> records;
std::string spellings;
// Case-folded name -> the record a front-to-back scan would find first.
flatindex byfoldedname;
// (scope, table, exact name) -> a record, for the same-table duplicate check.
// A name whose folded form no other record has cannot be a duplicate, and
// most names are like that; so a record comes in here only once a second
// record with its folded form appears (then both do). Until then the folded
// index alone answers.
flatindex exactnames;

bool inrecord(std::size_t length) { return length <= sizeof declared::text; }

std::string_view spelling(const declared& record) {
  if (inrecord(record.length)) return {record.text, record.length};
  uint32_t at;
  std::memcpy(&at, record.text, sizeof at);
  return std::string_view(spellings).substr(at, record.length);
}

declared makerecord(scanpos where, int32_t type, std::string_view name) {
  declared record{where, type, static_cast<uint32_t>(name.size()), false, {}};
  if (inrecord(name.size())) {
    std::memcpy(record.text, name.data(), name.size());
  } else {
    const auto at = static_cast<uint32_t>(spellings.size());
    std::memcpy(record.text, &at, sizeof at);
    spellings.append(name);
  }
  return record;
}

unsigned char lower(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + 'a' - 'A') : byte;
}

bool samefolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

uint64_t tablehash(int32_t slot, int kind, std::string_view name) {
  return namehash<false>(name, (static_cast<uint64_t>(slot) << 1 | static_cast<uint64_t>(kind)) *
                                   0x9e3779b97f4a7c15u);
}

// A name with its folded hash and the record a scan would find first for it.
struct looked {
  std::string name;
  uint64_t folded;
  uint32_t first;
};

uint32_t findfirst(std::string_view name, uint64_t folded) {
  return byfoldedname.find(folded, [&](uint32_t r) { return samefolded(spelling(records[r]), name); });
}

const declared* lookup(std::string_view name) {
  const uint32_t found = findfirst(name, namehash<true>(name));
  return found == flatindex::none ? nullptr : &records[found];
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

bool sameplace(const declared& record, int32_t slot, int kind, std::string_view name) {
  return record.where.scope == slot && record.where.table == kind && spelling(record) == name;
}

bool declaredintable(int32_t slot, const symboltable& table, int kind,
                     const looked& name) {
  if (slot < 0) {
    for (const symbolentry& entry : table)
      if (entry.name == name.name) return true;
    return false;
  }
  if (name.first == flatindex::none) return false;
  const declared& first = records[name.first];
  if (!first.exact) return sameplace(first, slot, kind, name.name);
  return exactnames.find(tablehash(slot, kind, name.name), [&](uint32_t r) {
           return sameplace(records[r], slot, kind, name.name);
         }) != flatindex::none;
}

void makeexact(uint32_t number) {
  declared& record = records[number];
  record.exact = true;
  exactnames.insert(tablehash(record.where.scope, record.where.table, spelling(record)), number);
}

void remember(int32_t slot, int kind, int32_t position, const symbolentry& entry,
              const looked& name) {
  if (slot < 0) return;  // not in root: no scan would ever see it
  const auto number = static_cast<uint32_t>(records.size());
  records.push_back(makerecord({slot, kind, position}, entry.type, entry.name));
  if (name.first == flatindex::none) {
    byfoldedname.insert(name.folded, number);
    return;
  }
  if (!records[name.first].exact) makeexact(name.first);
  makeexact(number);
  if (records[number].where < records[name.first].where) {
    // A global declared after functions comes first in scan order.
    byfoldedname.replace(name.folded, [&](uint32_t r) { return r == name.first; }, number);
  }
}

// Appends "_" until no other scope uses the name, with the warnings.
looked freename(std::string_view name) {
  looked current{std::string(name), namehash<true>(name), 0};
  bool renamed = false;
  for (;;) {
    current.first = findfirst(current.name, current.folded);
    if (current.first == flatindex::none || records[current.first].where.scope >= nooffuncs - 1) break;
    say(msg::renaming, linecount, current.name, current.name);
    if (!renamed)
      say(msg::fairwarning);
    renamed = true;
    current.name = renamevariable(current.name);
    current.folded = namehash<true>(current.name);
  }
  return current;
}

}  // namespace

int addtosymboltable(treenode& scope, int kind, int32_t type, int32_t arraysize,
                     std::string_view name) {
  looked stored = freename(name);
  if (kind == 1 && scope.name && *scope.name == "main") {
    say(msg::mainwitharguments, linecount);
    parseexit(stackbuffer);
  }
  symboltable& table = kind == 0 ? scope.symbols : scope.arguments;
  const int32_t slot = slotof(scope);
  const int tableno = kind == 0 ? 0 : 1;
  if (declaredintable(slot, table, tableno, stored)) {
    say(msg::declaredtwice, stored.name);
    endrun(1, true);
  }
  table.push_back(symbolentry{type, arraysize, std::move(stored.name)});
  remember(slot, tableno, static_cast<int32_t>(table.size()) - 1, table.back(), stored);
  return 1;
}

int variableexists(std::string_view name) {
  const declared* found = lookup(name);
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
  const declared* found = lookup(name);
  return found != nullptr ? found->type : -1;
}

void clearsymbolindex() {
  decltype(records)().swap(records);
  std::string().swap(spellings);
  byfoldedname.clear();
  exactnames.clear();
}

}  // namespace brelt
