#include "model/lines.hpp"

#include <unordered_map>

namespace brelt {

bool keeporigins = false;

namespace {

std::unordered_map<const treenode*, scopelines> recorded;

}  // namespace

const scopelines& sourcelinesof(const treenode& scope) {
  static const scopelines none;
  const auto found = recorded.find(&scope);
  return found == recorded.end() ? none : found->second;
}

scopelines* recordlines(const treenode& scope) { return keeporigins ? &recorded[&scope] : nullptr; }

void forgetlines(const treenode& scope) { recorded.erase(&scope); }

void clearsourcelines() { std::unordered_map<const treenode*, scopelines>().swap(recorded); }

}  // namespace brelt
