// Emission speed: a program model of about 1, 10 and 100 MB of script, built
// directly (no scanning or parsing), written out by outputglobals and
// outputfunctions to /dev/null, reported as bytes of script per second. One
// shape with many small functions, one with a few huge ones nested deeply.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "emitter/emitter.hpp"
#include "model/symbols.hpp"
#include "model/tree.hpp"

namespace {

using namespace brelt;

constexpr std::size_t megabyte = 1 << 20;

// prefix and a number (built this way: "x" + std::to_string trips a false
// -Wrestrict warning of GCC 12).
std::string numbered(std::string_view prefix, int number) {
  std::string name(prefix);
  name += std::to_string(number);
  return name;
}

// Statement and condition texts as the scanner and the collectors make them.
const char* const statements[] = {
    "total := total + i * 2 - 1",
    "buffer ( i ) := g_scale ( a , b , 3 )",
    "print ( 'step'+chr(9)+'\"x\"'+chr(13)+chr(10)+'' , count )",
    "count := count - 1",
    "refresh",
};
const char* const conditions[] = {"i < limit and done <> 1", "not ready", "sum >= 1000 or verbose = 0"};

// One function: locals, then blocks of statements nested depth levels deep
// (if / elseif / else chains, while, for and repeat loops), about size bytes
// of script in all.
void addfunction(int32_t number, std::size_t size, int32_t depth, std::size_t& made) {
  addnewtreenode();
  treenode& scope = *root.back();
  scope.name = numbered("f", number);
  scope.returntype = number % 3 == 0 ? VOIDCODE : INTEGERCODE;
  varscope = nooffuncs - 1;
  const std::string prefix = std::string(*scope.name) + "_";
  for (int i = 0; i < 4; ++i)
    addtosymboltable(scope, i < 2 ? 1 : 0, INTEGERCODE, i == 3 ? 80 : 0, numbered(prefix, i));
  const std::size_t start = made;
  for (std::size_t n = 0; made - start < size; ++n) {
    const auto statement = [&](int32_t level) {
      const char* text = statements[n % std::size(statements)];
      addcommand(scope, ASSIGNMENTTYPE, storetext(text));
      made += 2 * static_cast<std::size_t>(level) + std::char_traits<char>::length(text) + 1;
    };
    const char* cond = conditions[n % std::size(conditions)];
    for (int32_t level = 0; level < depth; ++level) {
      const int32_t opener = level % 3 == 0 ? IFTYPE : level % 3 == 1 ? WHILETYPE : DOTYPE;
      addcommand(scope, opener, opener == DOTYPE ? std::nullopt : storetext(cond));
      statement(level + 2);
    }
    for (int32_t level = depth - 1; level >= 0; --level) {
      const int32_t opener = level % 3 == 0 ? IFTYPE : level % 3 == 1 ? WHILETYPE : DOTYPE;
      if (opener == IFTYPE) {
        addcommand(scope, CLOSEIFTYPE, std::nullopt);
        addcommand(scope, ELSEIFTYPE, storetext(cond));
        statement(level + 2);
        addcommand(scope, CLOSEELSEIFTYPE, std::nullopt);
        addcommand(scope, ELSETYPE, std::nullopt);
        statement(level + 2);
        addcommand(scope, CLOSEELSETYPE, std::nullopt);
      } else {
        addcommand(scope, opener == WHILETYPE ? CLOSEWHILETYPE : CLOSEDOTYPE,
                   opener == WHILETYPE ? std::nullopt : storetext(cond));
      }
      made += 40;  // the opening and closing lines, roughly
    }
    addcommand(scope, RETURNTYPE, storetext("total"));
  }
  varscope = 0;
}

void buildmodel(std::size_t size, std::size_t perfunction, int32_t depth) {
  killtree();
  setupparsetree();
  for (int i = 0; i < 8; ++i) addtosymboltable(*root[0], 0, i, i % 2 ? 0 : 10, numbered("g", i));
  std::size_t made = 0;
  for (int32_t number = 0; made < size; ++number) addfunction(number, perfunction, depth, made);
  addnewtreenode();
  root.back()->name = "main";
  addcommand(*root.back(), ASSIGNMENTTYPE, storetext("f1"));
}

void emitwhole(benchmark::State& state, std::size_t perfunction, int32_t depth) {
  buildmodel(static_cast<std::size_t>(state.range(0)) * megabyte, perfunction, depth);
  // The script's size, from one run into memory.
  scriptwriter counted;
  yyout = &counted;
  outputglobals();
  outputfunctions();
  const auto bytes = static_cast<std::int64_t>(counted.buffered().size());
  const int sink = open("/dev/null", O_WRONLY);
  for (auto _ : state) {
    scriptwriter out(sink);
    yyout = &out;
    outputglobals();
    outputfunctions();
    benchmark::DoNotOptimize(out.flush());
  }
  yyout = nullptr;
  close(sink);
  state.SetBytesProcessed(state.iterations() * bytes);
  double nodes = 0;
  for (const auto& scope : root) nodes += static_cast<double>(scope->commands().size());
  state.counters["nodes"] = nodes;
  killtree();
}

void BM_EmitManySmallFunctions(benchmark::State& state) { emitwhole(state, 600, 2); }

void BM_EmitFewHugeFunctions(benchmark::State& state) {
  emitwhole(state, static_cast<std::size_t>(state.range(0)) * megabyte / 4, 12);
}

}  // namespace

BENCHMARK(BM_EmitManySmallFunctions)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmitFewHugeFunctions)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
