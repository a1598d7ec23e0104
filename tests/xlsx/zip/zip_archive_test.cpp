/*
 * Checks the ZIP writer byte by byte against the record layout of the ZIP format, then hands each
 * archive to unzip -t and, where Python is present, to its zipfile module. Each test builds an
 * archive in memory or on a stream with deliberately failing writes or reads, and then inspects
 * the headers, the central directory and the end records. Further tests cover the duplicate-name
 * policies, the switch to ZIP64 end records and recovery after a failing source or destination.
 * They also check the exception messages, the 4 GiB entry limit and MS-DOS time packing.
 */
#include "xlsx/zip/zip_archive.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "platform/files.h"
#include "platform/text.h"
#include "xlsx/zip/zip_errors.h"
#include "xlsx/zip/zip_test_support.h"

using namespace tabulon;
using namespace tabulon::zip;
using namespace tabulon::testing;

namespace {

// Uses zlib's crc32 with initial value 0, which is the checksum ZIP stores in both the local and
// central headers.
uint32_t Crc(std::string_view aBytes) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(aBytes.data()), static_cast<uInt>(aBytes.size())));
}

std::string Archive(const std::function<void(TOZipArchive&)>& aFill) {
  platform::TMemoryStream out;
  TOZipArchive zip;
  // The archive must be opened for writing before aFill may add entries.
  zip.OpenStream(out, TOZipMode::zmWrite);
  aFill(zip);
  // Close writes the central directory and end record, so the returned bytes form a complete
  // archive only after it.
  zip.Close();
  return out.ToString();
}

void ExpectReadableByOthers(const std::string& aBytes, const std::string& aName,
                            const std::string& aPythonChecks) {
  // The file name is prefixed with the process id by WriteTempFile, so parallel test runs do not
  // collide.
  const std::string path = WriteTempFile(aName, aBytes);
  EXPECT_EQ(RunUnzipTest(path), 0) << "unzip -t rejects " << path;
  if (HavePython()) {
    // testzip reads every entry and returns None only if all CRCs match; aPythonChecks runs
    // afterwards with the open archive bound to z.
    EXPECT_EQ(RunPythonCheck(path, "assert z.testzip() is None\n" + aPythonChecks), 0) << path;
  }
  std::remove(path.c_str());
}

}  // namespace

// Two entries, checked field by field and read back by independent readers.
TEST(ZipArchive, WritesExactRecordsThatOtherReadersAccept) {
  const std::string text(3000, 'x');
  const std::string stored = "stored bytes";
  const std::string bytes = Archive([&](TOZipArchive& aZip) {
    // The backslash must come out as '/' in the stored name.
    aZip.AddFromBuffer(u"xl\\styles.xml", text);
    // A non-ASCII name must set the UTF-8 flag, which the ASCII first entry must not set.
    aZip.AddFromBuffer(u"d\u00E9j\u00E0.txt", stored, TOZipCompression::zcStored);
  });

  // Entry 1: local header.
  ASSERT_EQ(U32At(bytes, 0), 0x04034B50u);
  EXPECT_EQ(U16At(bytes, 4), 10u);  // version needed, also for deflate
  EXPECT_EQ(U16At(bytes, 6), 0u);   // ASCII name: no flag, no data descriptor
  EXPECT_EQ(U16At(bytes, 8), 8u);
  EXPECT_NE(U32At(bytes, 10), 0u);  // MS-DOS date and time of now
  EXPECT_EQ(U32At(bytes, 14), Crc(text));
  // The compressed size is read from the header rather than predicted, because it is needed to
  // locate the second entry.
  const uint32_t csize1 = U32At(bytes, 18);
  EXPECT_EQ(U32At(bytes, 22), text.size());
  // 13 is the byte length of "xl/styles.xml", and the extra field length that follows is 0.
  EXPECT_EQ(U16At(bytes, 26), 13u);
  EXPECT_EQ(U16At(bytes, 28), 0u);
  EXPECT_EQ(bytes.substr(30, 13), "xl/styles.xml");
  // Entry 2 follows the first entry's data.
  const size_t local2 = 30 + 13 + csize1;
  ASSERT_EQ(U32At(bytes, local2), 0x04034B50u);
  // Flag bit 11 (0x0800) marks the name as UTF-8, and method 0 means stored.
  EXPECT_EQ(U16At(bytes, local2 + 6), 0x0800u);  // UTF-8 name
  EXPECT_EQ(U16At(bytes, local2 + 8), 0u);
  EXPECT_EQ(U32At(bytes, local2 + 18), stored.size());
  // The expected name is the UTF-8 encoding of the UTF-16 literal, so each accented letter takes
  // two bytes.
  const std::string name2 = platform::U8(u"d\u00E9j\u00E0.txt");
  EXPECT_EQ(bytes.substr(local2 + 30, name2.size()), name2);
  const size_t end_of_data = local2 + 30 + name2.size() + stored.size();
  EXPECT_EQ(bytes.substr(end_of_data - stored.size(), stored.size()), stored);

  // Central record of entry 2 (after entry 1's record).
  const size_t central1 = end_of_data;
  ASSERT_EQ(U32At(bytes, central1), 0x02014B50u);
  // Both the version made by and the version needed must be 10, matching the local header.
  EXPECT_EQ(U16At(bytes, central1 + 4), 10u);
  EXPECT_EQ(U16At(bytes, central1 + 6), 10u);
  EXPECT_EQ(U32At(bytes, central1 + 20), csize1);
  // The first entry's local header offset is 0.
  EXPECT_EQ(U32At(bytes, central1 + 42), 0u);
  // Each central record is 46 fixed bytes plus its name, here 13, with no extra field or comment.
  const size_t central2 = central1 + 46 + 13;
  ASSERT_EQ(U32At(bytes, central2), 0x02014B50u);
  EXPECT_EQ(U16At(bytes, central2 + 8), 0x0800u);
  // The central record must repeat exactly the MS-DOS time and date written in the local header.
  EXPECT_EQ(U32At(bytes, central2 + 12), U32At(bytes, local2 + 10));
  EXPECT_EQ(U32At(bytes, central2 + 16), Crc(stored));
  EXPECT_EQ(U16At(bytes, central2 + 28), name2.size());
  // The extra length, comment length, disk number and internal attributes are all 0, as are the
  // external attributes read next.
  for (size_t field : {30u, 32u, 34u, 36u})
    EXPECT_EQ(U16At(bytes, central2 + field), 0u);
  EXPECT_EQ(U32At(bytes, central2 + 38), 0u);
  // This offset points back to the second local header.
  EXPECT_EQ(U32At(bytes, central2 + 42), local2);

  // End record: offset = end of the last entry's data; nothing after its comment.
  const size_t end = central2 + 46 + name2.size();
  ASSERT_EQ(U32At(bytes, end), 0x06054B50u);
  // The entries on this disk and the total number of entries are both 2.
  EXPECT_EQ(U16At(bytes, end + 8), 2u);
  EXPECT_EQ(U16At(bytes, end + 10), 2u);
  // The central directory size is the distance from its first record to the end record.
  EXPECT_EQ(U32At(bytes, end + 12), end - central1);
  EXPECT_EQ(U32At(bytes, end + 16), end_of_data);
  // No archive comment follows, so the file ends exactly 22 bytes after the end record's
  // signature.
  EXPECT_EQ(bytes.size(), end + 22);

  // Python must list the entries in order, decode the second name as UTF-8, and report deflate and
  // version 10 for the first entry.
  ExpectReadableByOthers(
      bytes, "two.zip",
      "i = z.infolist()\n"
      "assert [x.filename for x in i] == ['xl/styles.xml', 'd\\u00e9j\\u00e0.txt']\n"
      "assert z.read('xl/styles.xml') == b'x' * 3000\n"
      "assert z.read(i[1]) == b'stored bytes'\n"
      "assert i[1].flag_bits == 0x800 and i[0].compress_type == 8\n"
      "assert i[0].create_version == 10 and i[0].extract_version == 10\n");
}

TEST(ZipArchive, EmptyArchiveWritesNothingAndEmptyEntryIsTwoBytes) {
  // An archive with no entries produces no bytes at all, not even an end record.
  EXPECT_EQ(Archive([](TOZipArchive&) {}), "");

  const std::string bytes = Archive([](TOZipArchive& aZip) { aZip.AddFromBuffer(u"empty", ""); });
  // The CRC of empty input is 0.
  EXPECT_EQ(U32At(bytes, 14), 0u);  // CRC
  EXPECT_EQ(U32At(bytes, 18), 2u);
  EXPECT_EQ(U32At(bytes, 22), 0u);
  // The name "empty" ends at 30 + 5 = 35, so these two bytes are the entire deflate output for the
  // empty input.
  EXPECT_EQ(bytes.substr(35, 2), std::string("\x03\x00", 2));
  ExpectReadableByOthers(bytes, "empty_entry.zip", "assert z.read('empty') == b''\n");
}

// Duplicates are detected ignoring case and treating '\\' and '/' as equal; the chosen policy
// decides whether a clash replaces, skips, adds or throws.
TEST(ZipArchive, DuplicateNamePolicies) {
  // Default: a name equal but for case and separator replaces the old entry and its data.
  const std::string replaced = Archive([](TOZipArchive& aZip) {
    aZip.AddFromBuffer(u"xl\\styles.xml", "OLD-DATA-OLD-DATA", TOZipCompression::zcStored);
    aZip.AddFromBuffer(u"b.txt", "bee", TOZipCompression::zcStored);
    aZip.AddFromBuffer(u"XL/Styles.XML", "new", TOZipCompression::zcStored);
    EXPECT_EQ(aZip.FileCount(), 2);
    EXPECT_EQ(aZip.FindFile(u"xl/styles.xml"), 1);
    // Replacing removes the old entry, so "b.txt" moves to offset 0 and the new entry is appended
    // after it.
    EXPECT_EQ(aZip.File(0).fLocalHeaderOffset, 0u);
  });
  // The old entry's data bytes must be gone from the output, not merely unlisted.
  EXPECT_EQ(replaced.find("OLD-DATA"), std::string::npos);
  EXPECT_EQ(replaced.substr(30, 5), "b.txt");
  // The replacing entry keeps the spelling it was added with.
  ExpectReadableByOthers(
      replaced, "replaced.zip",
      "assert z.namelist() == ['b.txt', 'XL/Styles.XML']\n"
      "assert z.read('XL/Styles.XML') == b'new' and z.read('b.txt') == b'bee'\n");

  platform::TMemoryStream out;
  TOZipArchive zip;
  zip.OpenStream(out, TOZipMode::zmWrite);
  zip.AddFromBuffer(u"a", "1");
  zip.SetAddDuplicates(TOZipAddDuplicates::adDontAdd);
  // Under adDontAdd a clash returns nullptr from the prepare call and silently skips
  // AddFromBuffer, and "A" still clashes with "a".
  EXPECT_EQ(zip.AddFromExternalStreamPrepare(u"A"), nullptr);
  zip.AddFromBuffer(u"a", "2");
  EXPECT_EQ(zip.FileCount(), 1);
  zip.SetAddDuplicates(TOZipAddDuplicates::adAdd);
  // adAdd lets an exact duplicate name in, raising the count to 2.
  zip.AddFromBuffer(u"a", "3");
  EXPECT_EQ(zip.FileCount(), 2);
  zip.SetAddDuplicates(TOZipAddDuplicates::adException);
  try {
    zip.AddFromBuffer(u"A", "4");
    FAIL();
  } catch (const EOZipException& e) {
    EXPECT_STREQ(e.what(), "The file A already exists in the archive.");
  }
}

// 65535 entries need the ZIP64 end records; 65534 do not.
TEST(ZipArchive, Zip64EndRecordsFromEntryCount) {
  // 65535 cannot be stored in the 16-bit count field, because that value marks the field as taken
  // from the ZIP64 record.
  for (int count : {65534, 65535}) {
    const std::string bytes = Archive([&](TOZipArchive& aZip) {
      for (int i = 0; i < count; ++i) {
        aZip.AddFromBuffer(platform::U16(std::to_string(i)), "", TOZipCompression::zcStored);
      }
    });
    // Without an archive comment, the end record occupies the last 22 bytes.
    const size_t end = bytes.size() - 22;
    ASSERT_EQ(U32At(bytes, end), 0x06054B50u) << count;
    const bool zip64 = count == 65535;
    EXPECT_EQ(U16At(bytes, end + 10), zip64 ? 0xFFFFu : 65534u);
    // The ZIP64 locator is 20 bytes long and sits directly before the end record.
    const size_t locator = end - 20;
    EXPECT_EQ(U32At(bytes, locator) == 0x07064B50u, zip64) << count;
    if (zip64) {
      // The locator stores the 64-bit offset of the ZIP64 end record.
      const size_t record = U64At(bytes, locator + 8);
      // 56 = 4-byte signature + 8-byte size field + the 44 bytes that the size field counts.
      ASSERT_EQ(record, locator - 56);
      EXPECT_EQ(U32At(bytes, record), 0x06064B50u);
      EXPECT_EQ(U64At(bytes, record + 4), 44u);
      // The version made by and the version needed are both 45 in the ZIP64 record.
      EXPECT_EQ(U16At(bytes, record + 12), 45u);
      EXPECT_EQ(U16At(bytes, record + 14), 45u);
      EXPECT_EQ(U64At(bytes, record + 24), 65535u);
      EXPECT_EQ(U64At(bytes, record + 32), 65535u);
      // The central directory offset still fits in 32 bits, so both records carry the same value.
      EXPECT_EQ(U64At(bytes, record + 48), U32At(bytes, end + 16));
      // The total number of disks is 1.
      EXPECT_EQ(U32At(bytes, locator + 16), 1u);
    }
    if (HavePython()) {
      const std::string path = WriteTempFile("many.zip", bytes);
      EXPECT_EQ(RunPythonCheck(path, "assert len(z.infolist()) == " + std::to_string(count) +
                                         " and z.infolist()[-1].filename == '" +
                                         std::to_string(count - 1) + "'"),
                0);
      std::remove(path.c_str());
    }
  }
}

TEST(ZipArchive, FailingSourceLeavesAConsistentEntry) {
  platform::TMemoryStream out;
  TOZipArchive zip;
  zip.OpenStream(out, TOZipMode::zmWrite);
  // The source yields 40000 bytes of the repeating alphabet and then throws EReadError on the next
  // read.
  TFailingSource source(40000);
  EXPECT_THROW(zip.AddFromStream(u"partial.txt", source), platform::EReadError);
  // After the read error, the entry stays in the archive with all the bytes read before the
  // failure, and the archive accepts further entries.
  ASSERT_EQ(zip.FileCount(), 1);
  EXPECT_EQ(zip.File(0).fUncompressedSize, 40000u);
  zip.AddFromBuffer(u"next.txt", "after");
  zip.Close();
  std::string expected;
  for (int i = 0; i < 40000; ++i)
    expected.push_back(static_cast<char>('a' + i % 26));
  EXPECT_EQ(zip.Status(), TOZipStatus::zsClosed);
  // Python's check confirms that the kept data starts with the alphabet and wraps back to 'a' at
  // byte 27.
  ExpectReadableByOthers(out.ToString(), "partial.zip",
                         "d = z.read('partial.txt')\n"
                         "assert len(d) == 40000 and d[:27] == b'abcdefghijklmnopqrstuvwxyza'\n"
                         "assert z.read('next.txt') == b'after'\n");
}

// A destination failing while an entry is finished: the entry is dropped and the next one
// overwrites its partial data.
TEST(ZipArchive, FailedFinishDropsTheEntry) {
  TFlakyStream out;
  TOZipArchive zip;
  zip.OpenStream(out, TOZipMode::zmWrite);
  TOZipExtCompressionStream* entry = zip.AddFromExternalStreamPrepare(u"lost.txt");
  ASSERT_NE(entry, nullptr);
  entry->WriteBuffer("some text");
  // The position reported while writing counts uncompressed bytes, here the 9 bytes of "some
  // text".
  EXPECT_EQ(entry->Seek(0, platform::TSeekOrigin::soCurrent), 9);
  out.failWrites = true;
  // The write failure while finishing removes the entry instead of leaving a half-written record.
  EXPECT_THROW(zip.AddFromExternalStreamFinish(), platform::EWriteError);
  out.failWrites = false;
  EXPECT_EQ(zip.FileCount(), 0);
  zip.AddFromBuffer(u"kept.txt", "kept");
  zip.Close();
  // Only "kept.txt" is listed, which shows that the lost entry's partial bytes were overwritten
  // and not left as stray data.
  ExpectReadableByOthers(out.ToString(), "dropped.zip", "assert z.namelist() == ['kept.txt']\n");
}

// An entry writer whose writing fails: the guard completes (here: drops) the entry and the
// writer's own failure propagates, not the destination's failure while completing.
TEST(ZipArchive, EntryWriterReportsTheFirstFailure) {
  TFlakyStream out;
  TOZipArchive zip;
  zip.OpenStream(out, TOZipMode::zmWrite);
  try {
    // The writer's destructor runs during unwinding while writes still fail, so completing the
    // entry fails and the entry is dropped.
    TOZipEntryWriter entry(zip, u"lost.txt");
    ASSERT_NE(entry.Stream(), nullptr);
    entry.Stream()->WriteBuffer("some text");
    out.failWrites = true;
    throw std::runtime_error("writer broke");
  } catch (const std::runtime_error& e) {
    // The runtime_error thrown in the block reaches the handler, not the EWriteError raised while
    // the destructor completed the entry.
    EXPECT_STREQ(e.what(), "writer broke");
  }
  out.failWrites = false;
  EXPECT_EQ(zip.FileCount(), 0);
  zip.AddFromBuffer(u"kept.txt", "kept");
  zip.Close();
  ExpectReadableByOthers(out.ToString(), "guarded.zip", "assert z.namelist() == ['kept.txt']\n");
}

TEST(ZipArchive, ErrorsCarryTheirMessages) {
  struct Case {
    const char* message;
    std::function<void(TOZipArchive&, TFlakyStream&)> action;
  };
  // Each case runs on a fresh archive opened for writing on its own TFlakyStream.
  const Case cases[] = {
      {"File name must not be empty", [](auto& z, auto&) { z.AddFromBuffer(u"", "x"); }},
      {"File must be open for writing",
       [](auto& z, auto&) {
         z.Close();
         z.AddFromBuffer(u"a", "x");
       }},
      {"File must be open",
       [](auto& z, auto&) {
         z.Close();
         z.FindFile(u"a");
       }},
      {"Wrong state: the archive is blocked for writing.",
       [](auto& z, auto&) {
         z.AddFromExternalStreamPrepare(u"a");
         // A second prepare while an external entry is still open is refused.
         z.AddFromExternalStreamPrepare(u"b");
       }},
      {"Wrong state: the archive is blocked for writing.",
       [](auto& z, auto&) {
         z.AddFromBuffer(u"a", "x");
         z.AddFromExternalStreamPrepare(u"b");
         // Close is also refused while an external entry is pending.
         z.Close();
       }},
      {"Wrong state: you are not writing a file.",
       [](auto& z, auto&) { z.AddFromExternalStreamFinish(); }},
      {"Support for compression method not registered: Unknown",
       [](auto& z, auto&) { z.AddFromBuffer(u"a", "x", static_cast<TOZipCompression>(7)); }},
      {"Invalid argument", [](auto& z, auto& s) { z.OpenStream(s, static_cast<TOZipMode>(9)); }},
      {"Stream read error", [](auto& z, auto& s) { z.OpenStream(s, TOZipMode::zmRead); }},
      {"Error writing zip file",
       [](auto& z, auto& s) {
         // With shortWrites set, each write of more than one byte accepts only half its bytes, and
         // the archive reports this as a write error.
         s.shortWrites = true;
         z.AddFromBuffer(u"a", "x");
       }},
      {"TOZipExtCompressionStream.Seek: not available.",
       [](auto& z, auto&) {
         // Only querying the position is allowed; moving it raises.
         z.AddFromExternalStreamPrepare(u"a")->Seek(5, platform::TSeekOrigin::soBeginning);
       }},
  };
  for (const Case& c : cases) {
    TFlakyStream out;
    TOZipArchive zip;
    zip.OpenStream(out, TOZipMode::zmWrite);
    try {
      c.action(zip, out);
      ADD_FAILURE() << "no exception for: " << c.message;
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    out.shortWrites = false;
  }
}

TEST(ZipArchive, RefusesAnEntryOf4GiB) {
  // 4096 blocks of 1 MiB make exactly 4 GiB, one byte past the largest 32-bit size.
  platform::TCountingStream out;  // lets an entry pass 4 GiB without holding it
  TOZipArchive zip;
  zip.OpenStream(out, TOZipMode::zmWrite);
  TOZipExtCompressionStream* entry =
      zip.AddFromExternalStreamPrepare(u"huge.bin", TOZipCompression::zcStored);
  const std::string block(1 << 20, '\0');
  for (int i = 0; i < 4096; ++i)
    entry->WriteBuffer(block);
  try {
    zip.AddFromExternalStreamFinish();
    FAIL();
  } catch (const EOZipException& e) {
    EXPECT_STREQ(e.what(), "The file huge.bin is too large for the archive (4 GiB or more).");
  }
  // The refused entry is removed from the archive.
  EXPECT_EQ(zip.FileCount(), 0);
}

TEST(ZipArchive, DosTimesAndEntriesFromFiles) {
  // The date occupies the high 16 bits as year offset << 9 | month << 5 | day, and the time the
  // low 16 bits with the seconds halved.
  EXPECT_EQ(DosDateTime(2026, 12, 13, 14, 5, 59), (23949u << 16) | 28861u);
  EXPECT_EQ(DosDateTime(1980, 1, 1, 0, 0, 0), (33u << 16));
  // Dates outside the representable range, before its first year or past its last, pack to 0.
  EXPECT_EQ(DosDateTime(1979, 12, 31, 23, 59, 59), 0u);
  EXPECT_EQ(DosDateTime(2108, 1, 1, 0, 0, 0), 0u);

  const std::string path = WriteTempFile("source.txt", "file body");
  platform::TLocalDateTime modified;
  ASSERT_TRUE(platform::FileModifiedTime(path, modified));
  platform::TMemoryStream out;
  TOZipArchive zip;
  zip.OpenStream(out, TOZipMode::zmWrite);
  zip.AddFromFile(path);
  const TOZipHeader& entry = zip.File(0);
  // The display name is only the file name part of the path, without its folders.
  EXPECT_EQ(entry.fDisplayName, platform::U16(platform::ExtractFileName(path)));
  EXPECT_EQ(entry.fModifiedDateTime, DosDateTime(modified.year, modified.month, modified.day,
                                                 modified.hour, modified.minute, modified.second));
  // "file body" is 9 bytes long.
  EXPECT_EQ(entry.fUncompressedSize, 9u);
  std::remove(path.c_str());
}
