#include "driver/run.hpp"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "base/messages.hpp"
#include "base/options.hpp"
#include "driver/digest.hpp"
#include "driver/descriptors.hpp"
#include "driver/linemap.hpp"
#include "driver/outfile.hpp"
#include "driver/pair.hpp"
#include "driver/paths.hpp"
#include "driver/source.hpp"
#include "driver/spoolfiles.hpp"
#include "emitter/scriptwriter.hpp"
#include "translation/translate.hpp"

namespace brelt {

namespace {

bool digestbuffer(std::string_view text, scriptidentity& described) {
  sha256 sum;
  sum.add(text);
  described.size = text.size();
  described.sha256 = sum.hex();
  return true;
}

void closesource(int fd) {
  if (fd != STDIN_FILENO) close(fd);
}

}  // namespace

bool messageslost() {
  // Both flushed first: a failed flush is a failed write.
  const bool out = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
  const bool err = std::fflush(stderr) != 0 || std::ferror(stderr) != 0;
  return out || err;
}

int translatefile(const request& command, bool endatcommit, formattedsink* sink) {
  maxwarnings = command.maxwarnings;
  renameuses = command.renameuses;
  const char* sourcepath = command.source.c_str();
  std::size_t sizehint = 0;
  const int sourcefd =
      command.fromstdin() ? openstdin(wasclosed(STDIN_FILENO), sizehint) : opensource(sourcepath, sizehint);
  if (sourcefd < 0) {
    say(msg::cannotopensource, sourcepath);
    return 1;
  }
  const std::string outname = command.outname ? *command.outname : getoutfilename(command.source);
  outfile output;
  if (!command.check && !output.open(outname, command.outname ? sourcefd : -1)) {
    say(msg::cannotopenoutfile, outname.c_str());
    closesource(sourcefd);
    return 1;
  }
  // The line map follows the script's rules: refused up front when it could
  // not be written, put in place only with the script, after it.
  std::optional<outfile> mapfile;
  if (command.linemap && !command.check) {
    const std::string& mapname = *command.linemap;
    mapfile.emplace();
    if (samefile(mapname, outname) || !mapfile->open(mapname, sourcefd)) {
      say(msg::cannotopenoutfile, mapname.c_str());
      closesource(sourcefd);
      return 1;
    }
  }
  sourcetext source;
  const bool read = source.load(sourcefd, sizehint);
  closesource(sourcefd);
  if (!read) {
    if (source.toolarge()) {
      say(msg::sourcetoolarge, static_cast<int>(sourcetext::readlimit >> 20));
    } else {
      say(msg::readfailed);
    }
    return 2;
  }
  source.releaseasscanned();
  if (command.check) {
    // Translated as a run that writes, spool and all, into writers that keep
    // nothing: the same messages and status, at no more memory.
    scriptwriter discarded(scriptwriter::nowhere);
    const std::unique_ptr<spool> spooled = spoolfor(source.view().size());
    return translate(source.view(), discarded, true, spooled.get());
  }
  scriptwriter script(output.fd());
  if (mapfile) script.keeporigins();
  const std::unique_ptr<spool> spooled = spoolfor(source.view().size(), output);
  // The process ends right after this run, so the model is left standing.
  const int status = translate(source.view(), script, true, spooled.get());
  if (status != 0) return status;
  // The pair: both complete and checked before either changes, the map
  // naming the script it describes.
  const runoutput written{output, script, outname};
  if (!script.flush() && !prepareoutput(written)) return 1;
  std::optional<scriptwriter> map;
  if (mapfile) {
    scriptidentity described;
    if (output.fd() >= 0 ? !digestfile(output.fd(), described.size, described.sha256)
                         : !digestbuffer(script.buffered(), described)) {
      say(msg::writefailed, outname.c_str());
      return 1;
    }
    map.emplace(mapfile->fd());
    writelinemap(*map, command.source, outname, described, script.origins());
  }
  if (!prepareoutput(written)) return 1;
  const std::optional<runoutput> mapped =
      mapfile ? std::optional<runoutput>(runoutput{*mapfile, *map, *command.linemap}) : std::nullopt;
  if (mapped && !prepareoutput(*mapped)) return 1;
  // The messages go out before the output changes: whatever shares the
  // output's stream gets them before the script, and a process that ends
  // at the commit has nothing left to write.
  if (sink != nullptr) sink->writewaiting();
  std::fflush(msgout);
  std::fflush(errout);
  // Messages asked for in a format of their own that could not be written
  // fail the run, which then changes nothing.
  if (command.format != diagnosticsformat::brelt && messageslost()) return 1;
  if (!mapped) return commitoutputs({&written, 1}, endatcommit);
  const runoutput both[] = {written, *mapped};
  return commitoutputs(both, endatcommit);
}

}  // namespace brelt
