#include "model/symbols.hpp"

#include <new>
#include <string>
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
// (in scan order) holding a name of that stem and c underscores. Only names
// that end in "_" come in (a renamed name, or one written so), so an
// ordinary source never fills it. The renaming walks a stem's underscores
// here, one step per warning, instead of hashing and comparing each longer
// name: N functions that declare one name give N * N / 2 renaming steps.
// A source may rename a name in every function, so a chain is a few words:
// the stem is read back from an entry named with it, and the scopes past
// the first underscore (rare: a name renamed twice) lie apart.
struct underscorechain {
  entryplace named;    // an entry whose name is the stem and underscores
  int32_t firstscope;  // with one underscore; INT32_MAX: none
  // So many counts from the first on are known to clash: a scope that
  // clashes goes on clashing (scopes only come, entries only go in), so the
  // walks after the first start there, and N functions declaring one name
  // walk N steps in all, not N * N / 2.
  uint32_t clashing;
  uint32_t longer = 0;  // 1 + its place in longerchains, 0 while it has none
};
std::vector<underscorechain> chains;
// For two underscores and more: index 0 for two.
std::vector<std::vector<int32_t>> longerchains;
// The folded stem's hash -> the number of its chain in chains.
flatindex<recordplace> chainsbystem;

bool isnamechar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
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

std::string_view stemof(std::string_view name) { return name.substr(0, name.size() - trailingunderscores(name)); }

// The chain of a stem, or null.
underscorechain* chainof(std::string_view stem, uint64_t hash) {
  const recordplace* found = chainsbystem.find(hash, [&](const recordplace& n) {
    return samefolded(stemof(entryat(chains[n.scope].named).name), stem);
  });
  return found != nullptr ? &chains[found->scope] : nullptr;
}

// The first scope holding the chain's stem with so many underscores (at
// least one); INT32_MAX when there is none.
int32_t firstscopewith(const underscorechain& chain, std::size_t underscores) {
  if (underscores == 1) return chain.firstscope;
  if (chain.longer == 0) return INT32_MAX;
  const std::vector<int32_t>& longer = longerchains[chain.longer - 1];
  return underscores - 2 < longer.size() ? longer[underscores - 2] : INT32_MAX;
}

void chainentry(const entryplace& place, std::string_view name) {
  const std::size_t underscores = trailingunderscores(name);
  if (underscores == 0) return;
  const std::string_view stem = name.substr(0, name.size() - underscores);
  const uint64_t hash = namehash<true>(stem);
  underscorechain* chain = chainof(stem, hash);
  if (chain == nullptr) {
    if (chains.size() >= INT32_MAX) throw std::bad_alloc();
    chains.push_back({place, INT32_MAX, 0});
    chainsbystem.insert(hash, {static_cast<int32_t>(chains.size() - 1)});
    chain = &chains.back();
  }
  int32_t* first = &chain->firstscope;
  if (underscores > 1) {
    if (chain->longer == 0) {
      longerchains.emplace_back();
      chain->longer = static_cast<uint32_t>(longerchains.size());
    }
    std::vector<int32_t>& longer = longerchains[chain->longer - 1];
    if (longer.size() < underscores - 1) longer.resize(underscores - 1, INT32_MAX);
    first = &longer[underscores - 2];
  }
  if (place.scope < *first) *first = place.scope;
}

void indexentry(const entryplace& place, const nameandfirst& name) {
  if (place.scope < 0) return;  // not in root: no scan would ever see it
  chainentry(place, name.name);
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
  const std::string_view stem = declared.substr(0, declared.size() - before);
  underscorechain* const chain = chainof(stem, namehash<true>(stem));
  // Whether the declared name with added more underscores clashes.
  const auto clashesafter = [&](std::size_t added) {
    return chain != nullptr && firstscopewith(*chain, before + added) < nooffuncs - 1;
  };
  // Warnings turned off (-w) are not said either: the steps go uncounted.
  const bool quiet = !warnings.on(msg::renaming);
  std::size_t added = 0;
  do {
    if (quiet || warningsfull()) {
      const std::size_t from = added;
      // The counts known to clash are passed at once.
      if (chain != nullptr && before + added < chain->clashing) added = chain->clashing - before;
      while (clashesafter(++added)) {
      }
      if (chain != nullptr && before + from <= chain->clashing)
        chain->clashing = static_cast<uint32_t>(before + added - 1);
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

// -frename-uses: the declarations renamed in this run, for the uses that
// follow them; empty while none is, and never filled without the option. A
// new name is the declared name, "_" and a number, so the declared name is
// read back from the entry: the indexes hold places only.
struct renamings {
  // Folded declared name -> the entry renamed last from it, whose number
  // the next one of that name goes on from.
  flatindex<entryplace> bydeclared;
  // (scope, table, declared name) -> the entry renamed.
  flatindex<entryplace> byplace;
  bool any = false;
  // What a use in a statement is checked against, name by name: the names
  // renamed in the function read last (scope inscope), and whether a
  // global was. A name renamed in no other place leaves the use as it is.
  std::vector<std::string> inscope;
  int32_t scope = -1;
  bool global = false;
  // The entry freshname() found renamed last from the name it was given.
  entryplace* last = nullptr;
  void clear() {
    bydeclared.clear();
    byplace.clear();
    any = false;
    inscope.clear();
    scope = -1;
    global = false;
    last = nullptr;
  }
};
renamings renamed;

std::string_view declaredas(std::string_view stored) { return stored.substr(0, stored.rfind('_')); }

int64_t numberof(std::string_view stored) {
  int64_t number = 0;
  for (const char c : stored.substr(stored.rfind('_') + 1)) number = number * 10 + (c - '0');
  return number;
}

entryplace* lastrenamedfrom(std::string_view declared) {
  return renamed.bydeclared.find(namehash<true>(declared), [&](const entryplace& p) {
    return samefolded(declaredas(entryat(p).name), declared);
  });
}

const entryplace* renamedat(int32_t slot, uint32_t tableno, std::string_view declared) {
  return renamed.byplace.find(exacthash(slot, tableno, declared), [&](const entryplace& p) {
    return p.scope == slot && p.table == tableno && declaredas(entryat(p).name) == declared;
  });
}

// Whether the entry at place took its name from a renaming.
bool madebyrenaming(const entryplace& place) {
  const std::string_view stored = entryat(place).name;
  if (stored.find('_') == std::string_view::npos) return false;
  const entryplace* made = renamedat(place.scope, place.table, declaredas(stored));
  return made != nullptr && made->position == place.position;
}

// A name of the form declared_2, declared_3, ... that no declaration and no
// function has, letter case ignored.
nameandfirst freshname(std::string_view declared) {
  renamed.last = lastrenamedfrom(declared);
  const entryplace* last = renamed.last;
  for (int64_t number = last != nullptr ? numberof(entryat(*last).name) + 1 : 2;; ++number) {
    nameandfirst name{std::string(declared) + "_" + std::to_string(number), 0, nullptr};
    name.folded = namehash<true>(name.name);
    name.first = findfirst(name.name, name.folded);
    if (name.first == nullptr && !functiondefinedfolded(name.name)) return name;
  }
}

// The name a declaration takes with -frename-uses: its own, unless another
// scope has it or a renaming made it; then a fresh one, with one warning.
nameandfirst namewithuses(std::string_view declared, bool& fresh) {
  nameandfirst name{std::string(declared), namehash<true>(declared), nullptr};
  name.first = findfirst(name.name, name.folded);
  fresh = clashes(name.first) || (renamed.any && name.first != nullptr && madebyrenaming(*name.first));
  if (!fresh) return name;
  name = freshname(declared);
  say(msg::renamedwithuses, linecount, declared, name.name);
  return name;
}

// Indexes the entry at place, renamed from declared by freshname() just
// before (nothing has changed the index since).
void rememberrenamed(const entryplace& place, std::string_view declared) {
  if (entryplace* last = renamed.last) {
    *last = place;
    renamed.last = nullptr;
  } else {
    renamed.bydeclared.insert(namehash<true>(declared), place);
  }
  renamed.byplace.insert(exacthash(place.scope, place.table, declared), place);
  renamed.any = true;
  if (place.scope == 0) {
    renamed.global = true;
    return;
  }
  if (renamed.scope != place.scope) renamed.inscope.clear();
  renamed.scope = place.scope;
  renamed.inscope.emplace_back(declared);
}

// Whether a declaration of that name in the function at slot was renamed.
bool renamedinscope(int32_t slot, std::string_view name) {
  if (renamed.scope != slot || slot == 0) return false;
  for (const std::string& declared : renamed.inscope)
    if (declared == name) return true;
  return false;
}

}  // namespace

int addtosymboltable(treenode& scope, int kind, int32_t type, int32_t arraysize,
                     std::string_view name, int32_t line) {
  bool fresh = false;
  if (renameuses && renamed.any) {
    // A repeat of a declaration that was renamed: the new name is its own,
    // so the repeat is found by the name as declared, before any renaming.
    // Only the function being read and the globals can hold one.
    const int32_t slot = slotof(scope);
    const bool renamedthere = slot == 0 ? renamed.global : slot == renamed.scope && renamedinscope(slot, name);
    if (renamedthere && renamedat(slot, kind == 0 ? 0 : 1, name) != nullptr) {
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
  if (tableno == 0) recordvariable(slot, line != 0 ? line : linecount);
  const entryplace place{slot, static_cast<uint32_t>(table.size() - 1), tableno};
  indexentry(place, stored);
  if (fresh && slot >= 0) rememberrenamed(place, name);
  return 1;
}

bool mayuserenamed(std::string_view text) {
  if (renamed.global) return true;
  for (const std::string& declared : renamed.inscope) {
    if (text.starts_with(declared) && (text.size() == declared.size() || !isnamechar(text[declared.size()])))
      return true;
  }
  return false;
}

bool usesrenamed() { return renamed.global || (renamed.scope == varscope && varscope != 0); }

const symbolentry* declarationinuse(std::string_view name, bool always) {
  const bool here = renamedinscope(varscope, name);
  const bool global = renamed.global && renamedat(0, 0, name) != nullptr;
  if (!always && !here && !global) return nullptr;
  const nameandfirst kept{std::string(name), namehash<true>(name), findfirst(name)};
  // The current function's variables, then its parameters, then the globals.
  for (const int32_t slot : {varscope, 0}) {
    if (slot < 0 || slot >= scopecount()) continue;
    const bool renamedthere = slot == 0 ? global : here;
    for (const uint32_t tableno : {0u, 1u}) {
      if (renamedthere) {
        if (const entryplace* place = renamedat(slot, tableno, name)) return &entryat(*place);
      }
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
  renamed.clear();
  renamedhere.clear();
  renamedslot = -1;
  chains.clear();
  longerchains.clear();
  chainsbystem.clear();
  byfoldedname.clear();
  byexactname.clear();
}

}  // namespace brelt
