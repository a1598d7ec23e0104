// Throughput of the row path of a worksheet: rows written through TXMLWriter into a deflated
// ZIP entry, next to zlib's own raw deflate of the same bytes (the floor any writer pays),
// the XML writer alone, and the in-memory chunk path (deflated chunks read back through the
// part stream into the entry). Figures are MB/s of XML text.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/int_text.h"
#include "platform/stream.h"
#include "xlsx/part_stream.h"
#include "xlsx/xml/xml_writer.h"
#include "xlsx/zip/zip_archive.h"
#include "xlsx/zip/zlib_streams.h"

using namespace tabulon;

namespace {

constexpr int kRows = 20000;
constexpr int kCells = 10;

// Worksheet-like rows: shared-string cells and number cells with references and styles.
void WriteRows(xml::TXMLWriter& w) {
  using Mode = xml::TXMLWriterElementMode;
  static const char16_t* const kColumns[kCells] = {u"A", u"B", u"C", u"D", u"E",
                                                   u"F", u"G", u"H", u"I", u"J"};
  for (int r = 1; r <= kRows; ++r) {
    const std::u16string row = platform::IntText(r);
    w.OpenElement(u"row");
    w.Attribute(u"ht", u"12.75");
    w.Attribute(u"customHeight", u"1");
    w.Attribute(u"r", row);
    w.FinishOpenElement();
    for (int c = 0; c < kCells; ++c) {
      w.OpenElement(u"c");
      w.Attribute(u"r", kColumns[c] + row);
      w.Attribute(u"s", u"2");
      if (c % 2 == 0) w.Attribute(u"t", u"s");
      w.FinishOpenElement();
      w.OpenElement(u"v", Mode::stFinish);
      w.Text(
          c % 2 == 0 ? platform::IntText(r * kCells + c) : platform::IntText(r * 37 + c) + u".25",
          false);
      w.CloseElement(u"v", false);
      w.CloseElement(u"c", false);
    }
    w.CloseElement(u"row", false);
  }
}

std::string RowsXml() {
  platform::TMemoryStream out;
  {
    xml::TXMLWriter w;
    w.SetWriteBOM(false);
    w.InitStream(out);
    WriteRows(w);
  }
  return out.ToString();
}

const std::string& Xml() {
  static const std::string xml = RowsXml();
  return xml;
}

void SetThroughput(benchmark::State& aState) {
  aState.SetBytesProcessed(static_cast<int64_t>(aState.iterations()) *
                           static_cast<int64_t>(Xml().size()));
  aState.counters["xml_MB"] = static_cast<double>(Xml().size()) / 1e6;
}

void BM_ZlibRawDeflateFloor(benchmark::State& aState) {
  const std::string& xml = Xml();
  std::vector<Bytef> out(65536);
  for (auto _ : aState) {
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(xml.data()));
    z.avail_in = static_cast<uInt>(xml.size());
    int code;
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      code = deflate(&z, Z_FINISH);
    } while (code != Z_STREAM_END);
    benchmark::DoNotOptimize(z.total_out);
    deflateEnd(&z);
  }
  SetThroughput(aState);
}
BENCHMARK(BM_ZlibRawDeflateFloor)->Unit(benchmark::kMillisecond);

void BM_XmlWriterOnly(benchmark::State& aState) {
  for (auto _ : aState) {
    platform::TCountingStream sink;
    xml::TXMLWriter w;
    w.SetWriteBOM(false);
    w.InitStream(sink);
    WriteRows(w);
    w.ReleaseDocument();
    benchmark::DoNotOptimize(sink.GetSize());
  }
  SetThroughput(aState);
}
BENCHMARK(BM_XmlWriterOnly)->Unit(benchmark::kMillisecond);

void BM_XmlWriterIntoDeflatedZipEntry(benchmark::State& aState) {
  for (auto _ : aState) {
    platform::TCountingStream archive;
    zip::TOZipArchive zip;
    zip.OpenStream(archive, zip::TOZipMode::zmWrite);
    {
      xml::TXMLWriter w;
      w.SetWriteBOM(false);
      w.InitStream(*zip.AddFromExternalStreamPrepare(u"xl/worksheets/sheet1.xml"));
      WriteRows(w);
      w.ReleaseDocument();
    }
    zip.AddFromExternalStreamFinish();
    zip.Close();
  }
  SetThroughput(aState);
}
BENCHMARK(BM_XmlWriterIntoDeflatedZipEntry)->Unit(benchmark::kMillisecond);

// The worksheet's own road: rows deflated into memory chunks, then inflated through the part
// stream and deflated again into the entry.
void BM_XmlWriterThroughPartStreamIntoZipEntry(benchmark::State& aState) {
  for (auto _ : aState) {
    xlsx::TExporterXLSX_MemoryStreamList part;
    {
      auto chunk = std::make_unique<platform::TMemoryStream>();
      {
        zip::TZCompressionStream deflate(*chunk);
        xml::TXMLWriter w;
        w.SetWriteBOM(false);
        w.InitStream(deflate);
        WriteRows(w);
        w.ReleaseDocument();
        deflate.Close();
      }
      part.AddCompressedStream(std::move(chunk));
    }
    platform::TCountingStream archive;
    zip::TOZipArchive zip;
    zip.OpenStream(archive, zip::TOZipMode::zmWrite);
    part.Seek(0, platform::TSeekOrigin::soBeginning);
    zip.AddFromStream(u"xl/worksheets/sheet1.xml", part);
    zip.Close();
  }
  SetThroughput(aState);
}
BENCHMARK(BM_XmlWriterThroughPartStreamIntoZipEntry)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
