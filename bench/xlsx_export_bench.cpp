// The XLSX export of a big sheet: 100 000 rows of 10 columns (4 texts, 3 integers, 3 numbers
// with 2 decimals), built the way the sheet layout builds data cells, then written as a whole
// package into memory. Texts repeat the way report columns do: a few hundred regions and
// products, and unique customer names. Reports the export time, cells per second and the
// size of the package; the model build is timed apart so that the two can be told apart.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/stream.h"
#include "workbook/workbook.h"
#include "workbook/worksheet.h"
#include "xlsx/shared_strings.h"
#include "xlsx/style_sheet.h"
#include "xlsx/worksheet_writer.h"
#include "xlsx/xlsx_exporter.h"

namespace {

using namespace tabulon;
using namespace tabulon::workbook;

constexpr int kRows = 100000;
constexpr int kCols = 10;

std::u16string Text(const char* aFormat, int aValue) {
  char buffer[48];
  int length = std::snprintf(buffer, sizeof buffer, aFormat, aValue);
  return std::u16string(buffer, buffer + length);
}

std::unique_ptr<TOExport> BuildWorkbook() {
  auto workbook = std::make_unique<TOExport>();
  TExportWorkSheet& sheet = workbook->AddWorkSheet(u"Sheet1");
  for (int r = 0; r < kRows; ++r) {
    TExportRow& row = sheet.AddRow();
    for (int c = 0; c < kCols; ++c) {
      TExportCell* cell;
      switch (c % 3) {
        case 0:
          cell = c == 0   ? &row.AddCellString(Text("Customer %06d", r))
                 : c == 3 ? &row.AddCellString(Text("Region %d", r % 37))
                 : c == 6 ? &row.AddCellString(Text("Product %d", r % 512))
                          : &row.AddCellString(Text("Note %d", r % 2000));
          break;
        case 1:
          cell = &row.AddCellNumber(r * 7 + c, 0);
          break;
        default:
          cell = &row.AddCellNumber(r / 8.0 + c * 0.01, 2);
          break;
      }
      cell->SetWidth(80 + c).SetFontSize(10).SetFontName(u"Arial");
    }
  }
  return workbook;
}

void BM_BuildModel(benchmark::State& aState) {
  for (auto _ : aState) {
    auto workbook = BuildWorkbook();
    benchmark::DoNotOptimize(workbook.get());
    aState.PauseTiming();
    workbook.reset();
    aState.ResumeTiming();
  }
  aState.counters["cells_per_s"] = benchmark::Counter(
      static_cast<double>(aState.iterations()) * kRows * kCols, benchmark::Counter::kIsRate);
}

void BM_ExportPackage(benchmark::State& aState) {
  double package_bytes = 0;
  for (auto _ : aState) {
    aState.PauseTiming();
    auto workbook = BuildWorkbook();
    platform::TMemoryStream stream;
    aState.ResumeTiming();
    xlsx::TOExporterXLSX exporter(*workbook);
    exporter.ExportToStream(stream);
    aState.PauseTiming();
    package_bytes = static_cast<double>(stream.GetSize());
    workbook.reset();
    aState.ResumeTiming();
  }
  aState.counters["cells_per_s"] = benchmark::Counter(
      static_cast<double>(aState.iterations()) * kRows * kCols, benchmark::Counter::kIsRate);
  aState.counters["package_MB"] = package_bytes / 1e6;
}

// The worksheet part's text without the archive: style and string registration plus XML,
// into a stream that only counts bytes. The export minus this is mostly deflate.
void BM_WorksheetTextOnly(benchmark::State& aState) {
  double xml_bytes = 0;
  for (auto _ : aState) {
    aState.PauseTiming();
    auto workbook = BuildWorkbook();
    platform::TCountingStream stream;
    aState.ResumeTiming();
    xlsx::TOExporterXLSX exporter(*workbook);
    xlsx::TExporterXLSX_StyleSheet styles(*workbook, true);
    xlsx::TOXLSXSharedStrings_Export strings;
    xlsx::TExporterXLSX_WorksheetWriter writer(exporter, styles, strings);
    writer.WriteWorksheet(stream, workbook->WorkSheets()[0]);
    strings.WriteXLSX(stream, *workbook);
    aState.PauseTiming();
    xml_bytes = static_cast<double>(stream.GetSize());
    workbook.reset();
    aState.ResumeTiming();
  }
  aState.counters["xml_MB"] = xml_bytes / 1e6;
}

size_t HeapInUse() {
  struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// The shared-string table of a big sheet on its own: 1 048 575 distinct item fragments of 22
// UTF-16 units (as "<t>Customer 0123456</t>"), the size of the largest sheet's table. Reports
// the heap bytes the table holds per item: record, text, bucket and object slot.
void BM_SharedStringTable(benchmark::State& aState) {
  constexpr int kItems = 1048575;
  double bytes_per_item = 0;
  for (auto _ : aState) {
    const size_t before = HeapInUse();
    auto strings = std::make_unique<xlsx::TOXLSXSharedStrings_Export>();
    for (int i = 0; i < kItems; ++i)
      strings->Add(Text("<t>Customer %07d</t>", i));
    bytes_per_item = static_cast<double>(HeapInUse() - before) / kItems;
    benchmark::DoNotOptimize(strings->IndexOf(u"<t>Customer 0000007</t>"));
    strings.reset();
  }
  aState.counters["bytes_per_item"] = bytes_per_item;
  aState.counters["items_per_s"] = benchmark::Counter(
      static_cast<double>(kItems), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_BuildModel)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_WorksheetTextOnly)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportPackage)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SharedStringTable)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
