// StringPrintf against a fresh snprintf into a std::string, for short and
// long outputs: the shared buffer should make repeated calls cheap.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "Orvane/base/util.h"

namespace {

void BM_StringPrintfShort(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(StringPrintf("%08x ", 0xdeadbeefu));
}
BENCHMARK(BM_StringPrintfShort);

void BM_StringPrintfLong(benchmark::State& state) {
  const std::string name(static_cast<size_t>(state.range(0)), 'n');
  for (auto _ : state) benchmark::DoNotOptimize(StringPrintf("%s {\n", name.c_str()));
}
BENCHMARK(BM_StringPrintfLong)->Arg(100)->Arg(10000);

void BM_SnprintfTwice(benchmark::State& state) {
  const std::string name(static_cast<size_t>(state.range(0)), 'n');
  for (auto _ : state) {
    int n = snprintf(nullptr, 0, "%s {\n", name.c_str());
    std::string out(static_cast<size_t>(n), '\0');
    snprintf(&out[0], out.size() + 1, "%s {\n", name.c_str());
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_SnprintfTwice)->Arg(100)->Arg(10000);

}  // namespace
