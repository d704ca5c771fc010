// CompileDirectives on generated RTF templates: throughput by size, dense directives, and field
// drops that all look for one far brace. The Complexity fits show whether time grows linearly.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "bench/make_inputs.h"
#include "engine/directive_compiler.h"
#include "engine/template_prep.h"
#include "platform/fake_platform.h"

namespace brindale {
namespace {

// Generating 50 MB takes longer than compiling it, so each input is made once.
const std::string& CachedTemplate(std::int64_t megabytes, std::int64_t directives) {
  static std::map<std::pair<std::int64_t, std::int64_t>, std::string> cache;
  auto [entry, added] = cache.try_emplace({megabytes, directives});
  if (added) {
    entry->second = bench::MakeCompileTemplate(static_cast<std::size_t>(megabytes) << 20,
                                               static_cast<std::size_t>(directives));
  }
  return entry->second;
}

void RunCompile(benchmark::State& state, const std::string& source) {
  FakePlatform fake;
  std::string text;
  for (auto _ : state) {
    state.PauseTiming();
    text = source;
    std::string delimiter = "#";
    bool rtfMode = false;
    state.ResumeTiming();
    PrepareTemplate(text, delimiter, rtfMode);
    const EngineError result = CompileDirectives(text, rtfMode, delimiter, fake);
    if (result != kOk) state.SkipWithError("the template did not compile");
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(source.size()));
  state.counters["template_MB"] = static_cast<double>(source.size()) / (1 << 20);
  state.SetComplexityN(static_cast<std::int64_t>(source.size()));
}

// Arguments: megabytes, directives. 2000 directives per megabyte, up to 50 MB and 100 000.
void BM_CompileBySize(benchmark::State& state) {
  RunCompile(state, CachedTemplate(state.range(0), state.range(1)));
}
BENCHMARK(BM_CompileBySize)
    ->Args({1, 2000})
    ->Args({5, 10000})
    ->Args({10, 20000})
    ->Args({20, 40000})
    ->Args({35, 70000})
    ->Args({50, 100000})
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// Directives back to back, with no filler text: argument is the number of directives.
void BM_CompileDense(benchmark::State& state) {
  RunCompile(state, CachedTemplate(0, state.range(0)));
}
BENCHMARK(BM_CompileDense)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// Every field directive drops text up to the document's only "}", at its very end.
void BM_CompileFarBrace(benchmark::State& state) {
  static std::map<std::int64_t, std::string> cache;
  auto [entry, added] = cache.try_emplace(state.range(0));
  if (added) entry->second = bench::MakeFarBraceTemplate(static_cast<std::size_t>(state.range(0)));
  RunCompile(state, entry->second);
}
BENCHMARK(BM_CompileFarBrace)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
}  // namespace brindale

BENCHMARK_MAIN();
