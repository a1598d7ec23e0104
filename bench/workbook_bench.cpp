// The workbook model under a big job: a sheet of 1 000 000 cells (100 000 rows of 10 columns:
// 5 texts, 3 integers, 2 numbers with 2 decimals), each cell built the way the sheet layout
// builds data cells (add, then width, font size and font name). Reports the build time, cells
// per second and the heap bytes the model holds per cell (with and without the texts).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <memory>
#include <string>

#include "workbook/block_pool.h"
#include "workbook/workbook.h"
#include "workbook/worksheet.h"

namespace {

using namespace tabulon::workbook;

constexpr int kRows = 100000;
constexpr int kCols = 10;

std::u16string Text(int aRow, int aCol) {
  char buffer[32];
  int length = std::snprintf(buffer, sizeof buffer, "r%dc%d-name", aRow, aCol);
  return std::u16string(buffer, buffer + length);
}

void Build(TOExport& aWorkbook, bool aWithTexts) {
  TExportWorkSheet& sheet = aWorkbook.AddWorkSheet(u"Sheet1");
  for (int r = 0; r < kRows; ++r) {
    TExportRow& row = sheet.AddRow();
    for (int c = 0; c < kCols; ++c) {
      TExportCell* cell;
      if (c < 5) {
        cell = &row.AddCellString(aWithTexts ? Text(r, c) : std::u16string());
      } else if (c < 8) {
        cell = &row.AddCellNumber(r * 10 + c, 0);
      } else {
        cell = &row.AddCellNumber(r + c / 100.0, 2);
      }
      cell->SetWidth(80 + c).SetFontSize(10).SetFontName(u"Arial");
    }
  }
}

// Heap bytes in use: small blocks plus mapped blocks, with the pool's reserve replaced by what
// the pool has handed out.
double HeapInUse() {
  struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd) -
         static_cast<double>(PoolReservedBytes()) + static_cast<double>(PoolInUseBytes());
}

void MeasureBytes(benchmark::State& aState, bool aWithTexts) {
  for (auto _ : aState) {
    aState.PauseTiming();
    double before = HeapInUse();
    aState.ResumeTiming();
    auto workbook = std::make_unique<TOExport>();
    Build(*workbook, aWithTexts);
    aState.PauseTiming();
    aState.counters["bytes_per_cell"] = (HeapInUse() - before) / (kRows * kCols);
    workbook.reset();
    aState.ResumeTiming();
  }
  aState.counters["cells_per_s"] = benchmark::Counter(
      static_cast<double>(aState.iterations()) * kRows * kCols, benchmark::Counter::kIsRate);
}

void BM_BuildMillionCells(benchmark::State& aState) {
  MeasureBytes(aState, true);
}
void BM_BuildMillionCellsEmptyTexts(benchmark::State& aState) {
  MeasureBytes(aState, false);
}

BENCHMARK(BM_BuildMillionCells)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BuildMillionCellsEmptyTexts)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
