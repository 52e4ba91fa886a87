#include "model/symbols.hpp"

#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/fatal.hpp"
#include "base/lasttoken.hpp"
#include "base/linecount.hpp"
#include "base/messages.hpp"
#include "base/options.hpp"
#include "base/types.hpp"
#include "base/warnings.hpp"
#include "model/flatindex.hpp"
#include "model/lines.hpp"

namespace brelt {

namespace {

// Case-folded name -> the entry a front-to-back scan over every scope finds
// first.
flatindex<entryplace> byfoldedname;
// (scope, table, exact name) -> the entry, for the check that a name is not
// declared twice in one table. Most folded names belong to one entry only,
// which the folded index answers for; so an entry comes in here only once
// another entry with its folded name appears (then both do).
flatindex<entryplace> byexactname;
// Folded stem -> for each count c of underscores after it, the first scope
// (in scan order) holding a name of that stem and c + 1 underscores. Only
// names that end in "_" come in (a renamed name, or one written so), so an
// ordinary source never fills it. The renaming walks a stem's underscores
// here, one step per warning, instead of hashing and comparing each longer
// name: N functions that declare one name give N * N / 2 renaming steps.
struct underscorechain {
  std::vector<int32_t> firstscope;
  // So many counts from the first on are known to clash: a scope that
  // clashes goes on clashing (scopes only come, entries only go in), so
  // the walks after the first start here, and N functions declaring one
  // name walk N steps in all, not N * N / 2.
  std::size_t clashing = 0;
};
std::unordered_map<std::string, underscorechain> underscorechains;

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

uint64_t exacthash(int32_t scope, uint32_t table, std::string_view name) {
  const auto seed = static_cast<uint64_t>(scope) << 1 | static_cast<uint64_t>(table);
  return namehash<false>(name, seed * 0x9e3779b97f4a7c15u);
}

// The entry at a place the index holds.
const symbolentry& entryat(const entryplace& place) {
  const treenode& scope = *root[place.scope];
  return (place.table == 0 ? scope.symbols() : scope.arguments())[place.position];
}

// A name with its folded hash and the place of the first entry a scan finds
// for it (null when there is none).
struct nameandfirst {
  std::string name;
  uint64_t folded;
  entryplace* first;
};

entryplace* findfirst(std::string_view name, uint64_t folded) {
  return byfoldedname.find(folded, [&](const entryplace& p) { return samefolded(entryat(p).name, name); });
}

entryplace* findfirst(std::string_view name) { return findfirst(name, namehash<true>(name)); }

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

bool sameplace(const entryplace& p, int32_t slot, uint32_t table, std::string_view name) {
  return p.scope == slot && p.table == table && entryat(p).name == name;
}

// The place of the entry of exactly that name in a table of a scope of root;
// null when there is none.
const entryplace* placeintable(int32_t slot, uint32_t tableno, const nameandfirst& name) {
  if (name.first == nullptr) return nullptr;
  if (!name.first->shared) return sameplace(*name.first, slot, tableno, name.name) ? name.first : nullptr;
  return byexactname.find(exacthash(slot, tableno, name.name), [&](const entryplace& p) {
    return sameplace(p, slot, tableno, name.name);
  });
}

bool declaredintable(const symboltable& table, int32_t slot, uint32_t tableno, const nameandfirst& name) {
  if (slot < 0) {  // not indexed
    for (const symbolentry& entry : table)
      if (entry.name == name.name) return true;
    return false;
  }
  return placeintable(slot, tableno, name) != nullptr;
}

void addexact(const entryplace& place) {
  byexactname.insert(exacthash(place.scope, place.table, entryat(place).name), place);
}

std::size_t trailingunderscores(std::string_view name) {
  const std::size_t kept = name.find_last_not_of('_');
  return kept == std::string_view::npos ? name.size() : name.size() - kept - 1;
}

std::string folded(std::string_view name) {
  std::string lowered(name);
  for (char& c : lowered) c = static_cast<char>(lower(c));
  return lowered;
}

void chainentry(int32_t scope, std::string_view name) {
  const std::size_t underscores = trailingunderscores(name);
  if (underscores == 0) return;
  std::vector<int32_t>& chain = underscorechains[folded(name.substr(0, name.size() - underscores))].firstscope;
  if (chain.size() < underscores) chain.resize(underscores, INT32_MAX);
  if (scope < chain[underscores - 1]) chain[underscores - 1] = scope;
}

void indexentry(const entryplace& place, const nameandfirst& name) {
  if (place.scope < 0) return;  // not in root: no scan would ever see it
  chainentry(place.scope, name.name);
  entryplace* first = name.first;
  if (first == nullptr) {
    byfoldedname.insert(name.folded, place);
    return;
  }
  if (!first->shared) addexact(*first);
  addexact(place);
  first->shared = true;
  if (place < *first) {
    // A global declared after functions comes first in scan order.
    first->scope = place.scope;
    first->table = place.table;
    first->position = place.position;
  }
}

// The declarations of the function being read that were renamed, by their
// name as declared (case folded), with the name stored: kept only while a
// porting check is on, for the check of their uses.
struct renamedname {
  std::string declared;
  std::string stored;
};
std::vector<renamedname> renamedhere;
int32_t renamedslot = -1;

}  // namespace

uint32_t renamecount = 0;

namespace {

void rememberrename(std::string_view declared, std::string_view stored) {
  ++renamecount;
  if (renamedslot != nooffuncs - 1) renamedhere.clear();
  renamedslot = nooffuncs - 1;
  renamedhere.push_back({folded(declared), std::string(stored)});
}

// Whether a name whose first entry is at first clashes: some scope but the
// last holds it.
bool clashes(const entryplace* first) { return first != nullptr && first->scope < nooffuncs - 1; }

// The name with "_" appended until no scope but the last has it, with the
// warnings on the way. Past the bound on warnings the steps are only
// counted.
nameandfirst unclashedname(std::string_view declared) {
  nameandfirst name{std::string(declared), namehash<true>(declared), nullptr};
  name.first = findfirst(name.name, name.folded);
  if (!clashes(name.first)) return name;
  const std::size_t before = trailingunderscores(declared);
  const auto chain = underscorechains.find(folded(declared.substr(0, declared.size() - before)));
  // Whether the declared name with added more underscores clashes.
  const auto clashesafter = [&](std::size_t added) {
    if (chain == underscorechains.end()) return false;
    const std::size_t at = before + added - 1;
    return at < chain->second.firstscope.size() && chain->second.firstscope[at] < nooffuncs - 1;
  };
  // Warnings turned off (-w) are not said either: the steps go uncounted.
  const bool quiet = !warnings.on(msg::renaming);
  std::size_t added = 0;
  do {
    if (quiet || warningsfull()) {
      const std::size_t from = added;
      // The counts known to clash are passed at once.
      if (chain != underscorechains.end() && before + added < chain->second.clashing)
        added = chain->second.clashing - before;
      while (clashesafter(++added)) {
      }
      if (chain != underscorechains.end() && before + from <= chain->second.clashing)
        chain->second.clashing = before + added - 1;
      if (!quiet) skipwarnings(static_cast<int64_t>(added - from));
      break;
    }
    say(msg::renaming, linecount, name.name, name.name);
    if (added == 0) say(msg::fairwarning);
    name.name = renamevariable(name.name);
  } while (clashesafter(++added));
  name.name.resize(declared.size() + added, '_');
  if (warnings.checking()) rememberrename(declared, name.name);
  name.folded = namehash<true>(name.name);
  name.first = findfirst(name.name, name.folded);
  return name;
}

// -frename-uses: what the renamings of the run did, for the uses that follow
// them. All empty while no declaration is renamed, and never filled without
// the option.
struct renamings {
  // (scope, table, name as declared) -> the entry renamed.
  std::unordered_map<std::string, entryplace> bysource;
  // The names as declared of every entry renamed, in any scope.
  std::unordered_set<std::string> sources;
  // The new names, folded, so that a later declaration of one is renamed too.
  std::unordered_set<std::string> made;
  // Folded name as declared -> the number its next new name tries.
  std::unordered_map<std::string, int64_t> nextnumber;
  // The function names, folded, of root's first functionsfolded slots.
  std::unordered_set<std::string> functions;
  int32_t functionsfolded = 1;
};
renamings renamed;

std::string sourcekey(int32_t scope, uint32_t table, std::string_view name) {
  std::string key(reinterpret_cast<const char*>(&scope), sizeof scope);
  key.push_back(table == 0 ? 'v' : 'p');
  key.append(name);
  return key;
}

// Whether some function is named so, letter case ignored.
bool functionnamedfolded(const std::string& foldedname) {
  for (; renamed.functionsfolded < scopecount(); ++renamed.functionsfolded) {
    const treenode* scope = root[renamed.functionsfolded].get();
    if (scope != nullptr && scope->name) renamed.functions.insert(folded(*scope->name));
  }
  return renamed.functions.contains(foldedname);
}

// A name of the form declared_2, declared_3, ... that no declaration and no
// function has, letter case ignored, and that no renaming made before.
nameandfirst freshname(std::string_view declared) {
  int64_t& number = renamed.nextnumber.try_emplace(folded(declared), 2).first->second;
  for (;; ++number) {
    nameandfirst name{std::string(declared) + "_" + std::to_string(number), 0, nullptr};
    name.folded = namehash<true>(name.name);
    name.first = findfirst(name.name, name.folded);
    const std::string lowered = folded(name.name);
    if (name.first == nullptr && !renamed.made.contains(lowered) && !functionnamedfolded(lowered)) {
      ++number;
      renamed.made.insert(lowered);
      return name;
    }
  }
}

// The name a declaration takes with -frename-uses: its own, unless another
// scope has it or a renaming made it; then a fresh one, with one warning.
nameandfirst namewithuses(std::string_view declared, bool& fresh) {
  nameandfirst name{std::string(declared), namehash<true>(declared), nullptr};
  name.first = findfirst(name.name, name.folded);
  fresh = clashes(name.first) || (!renamed.made.empty() && renamed.made.contains(folded(declared)));
  if (!fresh) return name;
  name = freshname(declared);
  say(msg::renamedwithuses, linecount, declared, name.name);
  return name;
}

}  // namespace

int addtosymboltable(treenode& scope, int kind, int32_t type, int32_t arraysize,
                     std::string_view name, int32_t line) {
  bool fresh = false;
  if (renameuses && !renamed.bysource.empty()) {
    // A repeat of a declaration that was renamed: the new name is its own,
    // so the repeat is found by the name as declared, before any renaming.
    if (renamed.bysource.contains(sourcekey(slotof(scope), kind == 0 ? 0 : 1, name))) {
      say(msg::declaredtwice, name);
      endrun(1, true);
    }
  }
  nameandfirst stored = renameuses ? namewithuses(name, fresh) : unclashedname(name);
  if (kind == 1 && scope.name && *scope.name == "main") {
    say(msg::mainwitharguments, linecount);
    parseexit(stackbuffer);
  }
  const uint32_t tableno = kind == 0 ? 0 : 1;
  symboltable& table = tableno == 0 ? scope.editsymbols() : scope.editarguments();
  // The parameters are complete when the first variable comes, and their
  // table is the newest piece of its arena then: it gives back its room.
  if (tableno == 0 && scope.symbols().empty()) scope.editarguments().shrink_to_fit();
  if (table.size() >= entryplace::positions) throw std::bad_alloc();
  const int32_t slot = slotof(scope);
  if (declaredintable(table, slot, tableno, stored)) {
    say(msg::declaredtwice, stored.name);
    endrun(1, true);
  }
  table.push_back(symbolentry{type, arraysize, stored.name});
  if (scopelines* lines = tableno == 0 ? recordlines(scope) : nullptr) lines->variables.push_back(line != 0 ? line : linecount);
  const entryplace place{slot, static_cast<uint32_t>(table.size() - 1), tableno};
  indexentry(place, stored);
  if (fresh && slot >= 0) {
    renamed.bysource.emplace(sourcekey(slot, tableno, name), place);
    renamed.sources.emplace(name);
  }
  return 1;
}

bool usesrenamed() { return !renamed.sources.empty(); }

const symbolentry* declarationinuse(std::string_view name, bool always) {
  const std::string exact(name);
  if (!always && !renamed.sources.contains(exact)) return nullptr;
  const nameandfirst kept{exact, namehash<true>(name), findfirst(name)};
  // The current function's variables, then its parameters, then the globals.
  for (const int32_t slot : {varscope, 0}) {
    if (slot < 0 || slot >= scopecount()) continue;
    for (const uint32_t tableno : {0u, 1u}) {
      if (const auto found = renamed.bysource.find(sourcekey(slot, tableno, name)); found != renamed.bysource.end())
        return &entryat(found->second);
      if (const entryplace* place = placeintable(slot, tableno, kept)) return &entryat(*place);
    }
    if (slot == 0) break;
  }
  return nullptr;
}

int variableexists(std::string_view name) {
  const entryplace* found = findfirst(name);
  return found != nullptr && found->scope < nooffuncs - 1 ? 1 : 0;
}

std::string renamevariable(std::string_view name) {
  std::string renamed;
  renamed.reserve(name.size() + 1);
  renamed.append(name);
  renamed.push_back('_');
  return renamed;
}

int32_t checksymboltable(std::string_view name) {
  const entryplace* found = findfirst(name);
  return found != nullptr ? entryat(*found).type : -1;
}

std::string_view renamedinfunction(std::string_view name) {
  if (renamedhere.empty() || renamedslot != nooffuncs - 1) return {};
  for (const renamedname& renamed : renamedhere)
    if (samefolded(renamed.declared, name)) return renamed.stored;
  return {};
}

void clearsymbolindex() {
  renamed = renamings();
  renamedhere.clear();
  renamedslot = -1;
  underscorechains.clear();
  byfoldedname.clear();
  byexactname.clear();
}

}  // namespace brelt
