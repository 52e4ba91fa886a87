/*
 * Writes each finished function to one of two descriptors, main apart from the rest, and later
 * joins them with main last. start() installs the model's hook, which hands each finished slot to
 * take(). assemble() then adds what was never spooled.
 */
#include "translation/spool.hpp"

#include <unistd.h>

#include "emitter/emitter.hpp"
#include "emitter/filecopy.hpp"
#include "model/lines.hpp"
#include "model/tree.hpp"

namespace brelt {

namespace {
spool* active = nullptr;  // the model's hook has no room for an object
}  // namespace

spool::spool(int functionsfd, int mainfd)
    : functionsfd_(functionsfd), mainfd_(mainfd), functions_(functionsfd), main_(mainfd) {}

spool::~spool() {
  stop();
  if (functionsfd_ >= 0) close(functionsfd_);
  if (mainfd_ >= 0) close(mainfd_);
}

void spool::start(bool keeporigins) {
  if (keeporigins) {
    functions_.keeporigins();
    main_.keeporigins();
  }
  spooledbelow_ = 1;
  mainspooled_ = false;
  active = this;
  functionfinished = finished;
}

void spool::stop() {
  // A spool that is not the active one must leave the other's hook in place.
  if (active != this) return;
  active = nullptr;
  functionfinished = nullptr;
}

void spool::finished(int32_t slot) { active->take(slot); }

void spool::take(int32_t slot) {
  const bool main = root[slot]->name == "main";  // a name is defined once
  yyout = main ? &main_ : &functions_;
  outputfunction(slot);
  yyout = nullptr;
  // main's variables are written with the globals, at the end.
  if (!main) forgetlines(slot);
  mainspooled_ = mainspooled_ || main;
  // Relies on slots finishing in rising order: after slot 3 this is 4, and assemble() writes from
  // slot 4 on.
  spooledbelow_ = slot + 1;
}

void spool::assemble(scriptwriter& out) {
  appendwritten(out, functions_);
  const int32_t main = findfunction("main");
  // main is skipped here because it must come last, whatever its slot.
  for (int32_t i = spooledbelow_; i < scopecount(); ++i)
    if (i != main) outputfunction(i);
  if (mainspooled_) {
    appendwritten(out, main_);
  } else {
    outputfunction(main);
  }
}

}  // namespace brelt
