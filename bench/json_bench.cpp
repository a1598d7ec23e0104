// JSON documents at the size of a large job: the Data array of 100 000 rows of 10 members
// (about 1 000 000 values). Measures parsing, writing (AsString, the compact text the run
// re-parses), the run's write-then-parse of Data, and the per-cell member lookups of the
// sheet layout. Throughput is in MB of job text (the text is ASCII: one byte per character);
// the memory counter is the heap the parsed tree holds, per value.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <string>

#include "json/superobject.h"
#include "json/value_memory.h"

namespace {

using namespace tabulon::json;

constexpr int kRows = 100000;
const char16_t* const kNames[10] = {u"id",   u"name",  u"price", u"qty",  u"amount",
                                    u"code", u"ratio", u"date",  u"note", u"flag"};

// One row: texts, integers, 2-decimal prices (currency), a 6-decimal ratio (double).
std::u16string Row(int i) {
  char row[400];
  std::snprintf(row, sizeof(row),
                "{\"id\":%d,\"name\":\"Product %d\",\"price\":%d.%02d,\"qty\":%d,"
                "\"amount\":%d.5,\"code\":\"C-%06d\",\"ratio\":0.%06d,\"date\":\"2026-05-%02d\","
                "\"note\":\"Line with \\\"quotes\\\" and a/slash\",\"flag\":%s}",
                i, i, i % 1000, i % 100, i % 37, i * 3, i, (i * 7919) % 1000000, 1 + i % 28,
                i % 2 == 0 ? "true" : "false");
  return std::u16string(row, row + std::char_traits<char>::length(row));
}

const std::u16string& DataText() {
  static const std::u16string text = [] {
    std::u16string t = u"[";
    for (int i = 0; i < kRows; ++i) {
      if (i > 0) t += u",";
      t += Row(i);
    }
    t += u"]";
    return t;
  }();
  return text;
}

const std::u16string& JobText() {
  static const std::u16string text =
      u"{\"method\":\"tabulon\",\"taskid\":\"t1\",\"Data\":" + DataText() + u"}";
  return text;
}

// Heap in use plus the pooled blocks of trees.
size_t MemoryInUse() {
  return mallinfo2().uordblks + static_cast<size_t>(ValueMemoryInUseByThisThread());
}

void BM_ParseData(benchmark::State& aState) {
  const std::u16string& text = DataText();
  size_t tree_bytes = 0;
  for (auto _ : aState) {
    const size_t before = MemoryInUse();
    ISuperObject data = JsonParse(text);
    benchmark::DoNotOptimize(data.get());
    aState.PauseTiming();
    tree_bytes = MemoryInUse() - before;
    data = nullptr;  // freeing the tree is not part of parsing
    aState.ResumeTiming();
  }
  aState.SetBytesProcessed(static_cast<int64_t>(aState.iterations() * text.size()));
  const double values = kRows * 11.0 + 1;  // 10 members + the row object, + the array
  aState.counters["tree_MB"] = static_cast<double>(tree_bytes) / 1e6;
  aState.counters["bytes_per_value"] = static_cast<double>(tree_bytes) / values;
  aState.counters["text_MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_ParseData)->Unit(benchmark::kMillisecond);

void BM_WriteData(benchmark::State& aState) {
  const ISuperObject data = JsonParse(DataText());
  size_t length = 0;
  for (auto _ : aState) {
    std::u16string text = data.AsString();
    length = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  aState.SetBytesProcessed(static_cast<int64_t>(aState.iterations() * length));
}
BENCHMARK(BM_WriteData)->Unit(benchmark::kMillisecond);

// The serialisation alone: CalcSize walks and escapes the tree but stores nothing.
void BM_MeasureData(benchmark::State& aState) {
  const ISuperObject data = JsonParse(DataText());
  int length = 0;
  for (auto _ : aState) {
    length = data.CalcSize(false, false);
    benchmark::DoNotOptimize(length);
  }
  aState.SetBytesProcessed(static_cast<int64_t>(aState.iterations()) * length);
}
BENCHMARK(BM_MeasureData)->Unit(benchmark::kMillisecond);

// The floor of any writer that returns a new string: copying the finished text into a
// freshly allocated one (first touches of the new pages included).
void BM_CopyTextFloor(benchmark::State& aState) {
  const std::u16string& text = DataText();
  for (auto _ : aState) {
    std::u16string copy(text);
    benchmark::DoNotOptimize(copy.data());
  }
  aState.SetBytesProcessed(static_cast<int64_t>(aState.iterations() * text.size()));
}
BENCHMARK(BM_CopyTextFloor)->Unit(benchmark::kMillisecond);

// The run's road: the job's Data member written back to text and parsed again.
void BM_ReparseDataFromJob(benchmark::State& aState) {
  const ISuperObject job = JsonParse(JobText());
  size_t length = 0;
  for (auto _ : aState) {
    std::u16string text = job.GetO(u"Data").AsString();
    ISuperObject rows = JsonParse(text);
    length = text.size();
    benchmark::DoNotOptimize(rows.get());
    aState.PauseTiming();
    rows = nullptr;  // the run never frees its trees; freeing is not measured
    text = std::u16string();
    aState.ResumeTiming();
  }
  aState.SetBytesProcessed(static_cast<int64_t>(aState.iterations() * length));
}
BENCHMARK(BM_ReparseDataFromJob)->Unit(benchmark::kMillisecond);

// The sheet layout's cell work: GetO of each descriptor's name and AsString, per row.
void BM_CellLookups(benchmark::State& aState) {
  const ISuperObject data = JsonParse(DataText());
  const TSuperArray* rows = data.AsArray();
  for (auto _ : aState) {
    size_t chars = 0;
    for (int32_t r = 0; r < rows->Length(); ++r) {
      const ISuperObject row = rows->GetO(r);
      for (const char16_t* name : kNames)
        chars += row.GetO(name).AsString().size();
    }
    benchmark::DoNotOptimize(chars);
  }
  aState.SetItemsProcessed(aState.iterations() * kRows * 10);
}
BENCHMARK(BM_CellLookups)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
