#pragma once
// When a source is large enough to be spooled (translation/spool.hpp), and
// where the spool's files lie: two files without a name beside the output,
// which vanish with the process however the run ends.
#include <cstddef>
#include <memory>

#include "translation/spool.hpp"

namespace brelt {

class outfile;

/// From this size of source on, spooling pays. A smaller source keeps every
/// function in the model and spends no system call on spools: the copy into
/// the output costs about half a millisecond per megabyte of script, which
/// less fresh memory pays back only on large sources (a 1 MB source took 8 %
/// longer spooled, a 10 MB one 2 to 11 % for 15 MB less memory, a 100 MB one
/// the same time for 130 MB less; bench/compare).
inline constexpr std::size_t spoolfrom = std::size_t{16} << 20;

/// The spool for a source of sourcesize bytes written to output: none below
/// spoolfrom, nor where its unnamed files cannot be made (then the model
/// keeps everything, as for a small source).
std::unique_ptr<spool> spoolfor(std::size_t sourcesize, const outfile& output);
/// The same for a run that writes nothing (--check): from the same size on,
/// a spool that drops what it is given, so that the run holds no more of
/// the model than one that writes.
std::unique_ptr<spool> spoolfor(std::size_t sourcesize);

}  // namespace brelt
