#include "translation/inmemory.hpp"

#include <new>

#include "emitter/scriptwriter.hpp"
#include "translation/translate.hpp"

namespace brelt {

translation inmemory(std::string_view source, std::size_t keep) {
  translation result;
  messagelist said(keep);
  try {
    {
      const messagesinkscope use(said);
      scriptwriter script;  // in memory
      script.keeporigins();
      result.status = translate(source, script);
      if (result.status == 0) {
        result.script.assign(script.buffered());
        result.lines = script.origins();
      }
    }
    result.messages = said.messages();
    result.dropped = said.dropped();
  } catch (const std::bad_alloc&) {
    // The translation says so itself when its memory runs out; this is for
    // what comes after it (the copies of the script and the messages).
    result = translation();
    said.clear();
    result.status = 1;
    const messageformat& failed = formatof(msg::outofmemory);
    result.messages.push_back({msg::outofmemory, failed.level, 0, std::string(failed.format), failed.toerr, {}});
  }
  return result;
}

}  // namespace brelt
