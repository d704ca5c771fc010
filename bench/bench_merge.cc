// The whole engine, GenerateReport, on the fake platform: invoice reports with many records, many
// parameter lines, and the data reader alone on large files.
//
// bench_merge --write-inputs DIR RECORDS writes DIR/template.rtf and DIR/data.txt (the invoice
// inputs with RECORDS records) for measuring the real program; without it the benchmarks run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "bench/make_inputs.h"
#include "engine/data_reader.h"
#include "engine/report_engine.h"
#include "platform/engine_platform.h"
#include "platform/fake_platform.h"

namespace brindale {
namespace {

struct Inputs {
  std::string templateText;
  std::string data;
};

void RunReport(benchmark::State& state, const Inputs& inputs) {
  FakePlatform fake;
  fake.AddFile("template.rtf", inputs.templateText);
  fake.AddFile("data.txt", inputs.data);
  std::size_t reportSize = 0;
  for (auto _ : state) {
    std::int32_t lineNumber = 0;
    const EngineError result =
        GenerateReport("data.txt", "template.rtf", "report.rtf", LineCallback(), lineNumber, fake);
    if (result != kOk) state.SkipWithError("the report failed");
    state.PauseTiming();
    reportSize = fake.FileBytes("report.rtf").size();
    fake.calls.clear();  // the fake logs every call; keep the log from growing across iterations
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(inputs.data.size()));
  state.counters["report_MB"] = static_cast<double>(reportSize) / (1 << 20);
}

// Argument: number of record lines.
void BM_InvoiceReport(benchmark::State& state) {
  static std::map<std::int64_t, Inputs> cache;
  auto [entry, added] = cache.try_emplace(state.range(0));
  if (added) {
    entry->second = {bench::MakeInvoiceTemplate(),
                     bench::MakeInvoiceData(static_cast<std::size_t>(state.range(0)))};
  }
  RunReport(state, entry->second);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_InvoiceReport)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// Argument: number of distinct parameters, each set by its own parameter line, in a template
// with no section. Every line searches and replaces in the whole ReportBuffer.
void BM_ParamLines(benchmark::State& state) {
  static std::map<std::int64_t, Inputs> cache;
  auto [entry, added] = cache.try_emplace(state.range(0));
  const auto n = static_cast<std::size_t>(state.range(0));
  if (added) entry->second = {bench::MakeParamTemplate(n), bench::MakeParamData(n)};
  RunReport(state, entry->second);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParamLines)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(8000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

void RunReader(benchmark::State& state, const std::string& data) {
  FakePlatform fake;
  fake.AddFile("data.txt", data);
  std::size_t lines = 0;
  for (auto _ : state) {
    FileId file = kNoFile;
    FileKey key;
    if (fake.OpenFile("data.txt", FileMode::kReadExisting, &file, &key) != 0) {
      state.SkipWithError("no data file");
      break;
    }
    DataReader reader(fake, file);
    reader.OemMode = true;  // the slower path: every byte goes through the table
    std::string_view line;
    std::int32_t lineNumber = 0;
    lines = 0;
    bool atEnd = false;
    while (reader.AtEnd(&atEnd) == 0 && !atEnd) {
      reader.ReadDataLine(line, lineNumber);
      ++lines;
    }
    benchmark::DoNotOptimize(lineNumber);
    fake.CloseFile(file);
    state.PauseTiming();
    fake.calls.clear();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
  state.counters["lines"] = static_cast<double>(lines);
  state.SetComplexityN(static_cast<std::int64_t>(data.size()));
}

// Argument: number of record lines (about 110 bytes each, CR LF).
void BM_ReadDataLines(benchmark::State& state) {
  static std::map<std::int64_t, std::string> cache;
  auto [entry, added] = cache.try_emplace(state.range(0));
  if (added) entry->second = bench::MakeInvoiceData(static_cast<std::size_t>(state.range(0)));
  RunReader(state, entry->second);
}
BENCHMARK(BM_ReadDataLines)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// Argument: megabytes of one line without a terminator.
void BM_ReadOneLongLine(benchmark::State& state) {
  static std::map<std::int64_t, std::string> cache;
  auto [entry, added] = cache.try_emplace(state.range(0));
  if (added) entry->second = std::string(static_cast<std::size_t>(state.range(0)) << 20, 'x');
  RunReader(state, entry->second);
}
BENCHMARK(BM_ReadOneLongLine)
    ->Arg(1)
    ->Arg(10)
    ->Arg(50)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

bool WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

}  // namespace
}  // namespace brindale

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--write-inputs") == 0) {
    const std::string folder = argv[2];
    const auto records = static_cast<std::size_t>(std::strtoull(argv[3], nullptr, 10));
    const bool ok =
        brindale::WriteFileBytes(folder + "/template.rtf",
                                 brindale::bench::MakeInvoiceTemplate()) &&
        brindale::WriteFileBytes(folder + "/data.txt", brindale::bench::MakeInvoiceData(records));
    return ok ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
