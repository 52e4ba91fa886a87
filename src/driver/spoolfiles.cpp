/*
 * Decides by source size whether a run gets a spool, backed by two unnamed files or, without an
 * output, by nowhere twice.
 */
#include "driver/spoolfiles.hpp"

#include <unistd.h>

#include "driver/outfile.hpp"

namespace brelt {

std::unique_ptr<spool> spoolfor(std::size_t sourcesize, const outfile& output) {
  if (sourcesize < spoolfrom) return nullptr;
  const int functionsfd = output.unnamed();
  if (functionsfd < 0) return nullptr;
  const int mainfd = output.unnamed();
  if (mainfd < 0) {
    // Nothing else holds the first descriptor yet, so returning without this would leak it.
    close(functionsfd);
    return nullptr;
  }
  return std::make_unique<spool>(functionsfd, mainfd);
}

std::unique_ptr<spool> spoolfor(std::size_t sourcesize) {
  if (sourcesize < spoolfrom) return nullptr;
  return std::make_unique<spool>(scriptwriter::nowhere, scriptwriter::nowhere);
}

}  // namespace brelt
