// Scanning speed: a generated source of 1, 10 and 100 MB scanned to the end
// with yylex, reported as bytes per second. Hostile shapes (unclosed
// comments and quotes on very long lines) show that scanning stays linear.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "base/messages.hpp"
#include "model/tree.hpp"
#include "scanner/scanner.hpp"
#include "scanner/tokens.hpp"

namespace {

constexpr std::size_t megabyte = 1 << 20;

// A function's worth of ordinary source: declarations, statements, strings
// with escapes, both kinds of comments, increments and calls.
void appendfunction(std::string& out, std::size_t n) {
  const std::string id = std::to_string(n);
  out += "/* function " + id + " keeps a running total */\n";
  out += "int total" + id + "(int limit, bool verbose)\n{\n";
  out += "  int i;\n  longInt sum;\n  char buffer[80];\n  bool done;\n";
  out += "  sum = 0;\n  done = 0;\n";
  out += "  for (i = 0; i < limit; i++)\n  {\n";
  out += "    sum = sum + i * 2 - 1; // the odd numbers\n";
  out += "    if (sum >= 1000 && !done) done = 1;\n";
  out += "    else if (sum != -5 || verbose) print(\"step\\t\\\"" + id + "\\\"\\n\");\n";
  out += "    buffer[i] = i--;\n  }\n";
  out += "  while (!done) { sum--; refresh(); }\n";
  out += "#line " + id + "\n";
  out += "  return sum;\n}\n\n";
}

std::string ordinarysource(std::size_t size) {
  std::string out;
  out.reserve(size + 1024);
  out += "#include <stdio.h>\nbool ready;\nint count;\nstring name;\n\n";
  for (std::size_t n = 0; out.size() < size; ++n) appendfunction(out, n);
  out += "void main()\n{\n  count++;\n}\n";
  return out;
}

// One line of "\"\"\"..." with no closing quote: every quote fails the same way.
std::string hostilequotes(std::size_t size) {
  std::string out = "\"";
  while (out.size() < size) out += "\\\"";
  return out;
}

// Many "/*" with no "*/" anywhere after them.
std::string hostilecomments(std::size_t size) {
  std::string out;
  while (out.size() < size) out += "/* x ";
  return out;
}

void scanwhole(benchmark::State& state, const std::string& source) {
  // The hostile quotes make every backslash a stray character report; the
  // benchmark measures scanning, not the terminal.
  std::FILE* sink = std::fopen("/dev/null", "w");
  std::FILE* saved = brelt::msgout;
  if (sink != nullptr) brelt::msgout = sink;
  brelt::killtree();
  brelt::setupparsetree();
  std::int64_t tokens = 0;
  for (auto _ : state) {
    brelt::scanbegin(source);
    while (brelt::yylex() != brelt::ENDOFINPUT) ++tokens;
    benchmark::DoNotOptimize(brelt::yytext);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
  state.counters["tokens"] = benchmark::Counter(static_cast<double>(tokens),
                                                benchmark::Counter::kAvgIterations);
  state.counters["lines"] = brelt::linecount;
  brelt::msgout = saved;
  if (sink != nullptr) std::fclose(sink);
}

void BM_ScanOrdinary(benchmark::State& state) {
  const std::string source = ordinarysource(static_cast<std::size_t>(state.range(0)) * megabyte);
  scanwhole(state, source);
}

void BM_ScanHostileQuotes(benchmark::State& state) {
  const std::string source = hostilequotes(static_cast<std::size_t>(state.range(0)) * megabyte);
  scanwhole(state, source);
}

void BM_ScanHostileComments(benchmark::State& state) {
  const std::string source = hostilecomments(static_cast<std::size_t>(state.range(0)) * megabyte);
  scanwhole(state, source);
}

// A source from bench/gen (or any file) named by BRELT_SCAN_SOURCE: its
// names, numbers and indentation vary the way real code does, which the
// branch predictor finds harder than the repeated function above.
void BM_ScanFile(benchmark::State& state) {
  const char* path = std::getenv("BRELT_SCAN_SOURCE");
  std::ifstream file(path == nullptr ? "" : path, std::ios::binary);
  if (!file) {
    state.SkipWithError("set BRELT_SCAN_SOURCE to a source file, e.g. one made by bench/gen");
    return;
  }
  const std::string source{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  scanwhole(state, source);
}

}  // namespace

BENCHMARK(BM_ScanFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanOrdinary)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanHostileQuotes)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanHostileComments)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
