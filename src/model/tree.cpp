#include "model/tree.hpp"

#include <utility>

#include "base/linecount.hpp"
#include "model/arenas.hpp"
#include "model/lines.hpp"
#include "model/memory.hpp"
#include "model/symbols.hpp"

namespace brelt {

const char* const texttypes[14] = {
    "ASSIGNMENTTYPE", "RETURNTYPE",      "IFTYPE",          "ELSETYPE",
    "ELSEIFTYPE",     "CLOSEIFTYPE",     "CLOSEELSETYPE",   "CLOSEELSEIFTYPE",
    "FORTYPE",        "CLOSEFORTYPE",    "WHILETYPE",       "CLOSEWHILETYPE",
    "DOTYPE",         "CLOSEDOTYPE",
};

namespace arenas {

// Defined before root (see model/arenas.hpp).
memory::arena texts;
memory::arena names;
memory::arena commands;
memory::arena entries;
memory::arena scopes;
memory::arena tableblocks;

}  // namespace arenas

std::vector<std::unique_ptr<treenode>> root;
int32_t nooffuncs = 1;
int32_t varscope = 0;

void setupparsetree() {
  killtree();  // anything left belongs to a previous tree
  root.push_back(std::make_unique<treenode>());
}

void (*functionfinished)(int32_t slot) = nullptr;

void addnewtreenode() {
  auto scope = std::make_unique<treenode>();
  // Commands and declarations only ever go to the global scope or the last
  // one, so the last function is complete now: its arrays give back the
  // room they grew into, or its commands go once it is written out.
  if (root.size() > 1 && root.back()) {
    treenode& finished = *root.back();
    const bool written = functionfinished != nullptr;
    if (written) {
      functionfinished(static_cast<int32_t>(root.size()) - 1);
      if (!root[0]->commands().empty()) root[0]->editcommands().drop();
    }
    finished.finish(written);
    if (written) {
      arenas::commands.rewind();
      arenas::texts.rewind();
    }
  }
  root.push_back(std::move(scope));
  nooffuncs = static_cast<int32_t>(root.size());
}

void addcommand(treenode& scope, int32_t type, nodetext text) {
  scope.editcommands().push_back(commandnode{text, type, linecount});
}

void addcommand(treenode& scope, int32_t type, nodetext text, int32_t line) {
  scope.editcommands().push_back(commandnode{text, type, line});
}

void killtree() {
  std::vector<std::unique_ptr<treenode>>().swap(root);
  nooffuncs = 1;
  varscope = 0;
  clearsymbolindex();
  clearsourcelines();
  clearfunctionindex();
  arenas::texts.clear();
  arenas::names.clear();
  arenas::commands.clear();
  arenas::entries.clear();
  arenas::scopes.clear();
  arenas::tableblocks.clear();
}

}  // namespace brelt
