// The size thresholds that shape a run's memory, in one place: the block pool's blocks and
// chunks, when the run turns to huge pages, and how the C library's heap grows and maps. Each
// says why it is where it is; the code that applies them (platform/block_pool, huge_pages,
// process) holds no figure of its own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tabulon::platform::profile {

// A huge page (transparent huge pages in "madvise" mode): one page fault per 2 MiB of fresh
// memory instead of 512.
inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// Blocks up to this size come from the block pool: the JSON values, members and tables and the
// cells, rows and cell texts, millions of which live and die together; larger ones are few.
inline constexpr std::size_t kPoolMaxBlockBytes = 256;
// The pool's sizes step by this much: the blocks' alignment, and at most 7 bytes lost a block.
inline constexpr std::size_t kPoolGranuleBytes = 8;
// The pool's chunk is one huge page, mapped apart from the heap at a huge page's alignment: it
// takes one fault once advised, a drained chunk goes back to the system whole, and it leaves no
// gap in the heap that other blocks would fill in small pages.
inline constexpr std::size_t kPoolChunkBytes = kHugePageBytes;

// From this size of the job store on, the run uses huge pages from the start: such a job fills
// megabytes of parsed values and cells, and a fresh small page costs a fault.
inline constexpr std::uintmax_t kHugePagesFromStoreBytes = std::uintmax_t{256} << 10;
// A run whose pool needs more than this turns to huge pages too (a workbook built without a
// job store, a job larger than its store told): the first chunk of each of the pool's two arenas
// stays in small pages, so a small run touches only the few it uses.
inline constexpr std::size_t kHugePagesFromPoolBytes = 2 * kPoolChunkBytes;

// Heap blocks up to this size come from the heap, where they reuse the room the parsed job frees
// as its rows become cells; the job's large texts are mapped apart and go back when freed.
inline constexpr int kMmapThresholdBytes = 1 << 20;
// The heap grows by the stored job's size at a time, within these bounds: the parsed job and the
// model take a few times the stored text, and steps that size keep the system calls and the
// faults on fresh small pages few without reserving what a small job never touches (a run under
// a tight address-space limit must still start).
inline constexpr std::uint64_t kHeapTopPadMinBytes = std::uint64_t{128} << 10;
inline constexpr std::uint64_t kHeapTopPadMaxBytes = std::uint64_t{64} << 20;

// When work goes beside on a thread of its own. A thread costs about a millisecond to start and
// join; below these sizes the work it would overlap takes less.
// The job store is read and decoded beside the parse from this size on.
inline constexpr std::uintmax_t kJobReaderFromStoreBytes = std::uintmax_t{1} << 20;
// A watcher thread acts on a stop signal at once from this store size on; a smaller job, whose
// run ends within milliseconds, acts on it at its next check.
inline constexpr std::uintmax_t kStopWatcherFromStoreBytes = std::uintmax_t{64} << 10;
// The " Data= " line is written beside the rows from this many Data rows on (or a Data text of
// 64 bytes a row as long).
inline constexpr std::int32_t kDataLineBesideFromRows = 1000;
// The most bytes of the " Data= " line held before they are written: the line of the largest
// sheet is hundreds of megabytes, and never held whole.
inline constexpr std::size_t kDataLinePieceBytes = std::size_t{1} << 20;

// From this size of the job store on, a conversion writes the sheet's rows ahead while it builds
// them (xlsx::WriteRowsAhead), every kRowsAheadStep Data rows: the model then holds a few rows
// at a time instead of all, and their text is deflated on the second core while the rows are
// built. It then keeps the Data elements compact too (json::TCompactArray): with the rows gone,
// the parsed job would be the largest part of the run. A smaller job takes milliseconds either
// way, and its whole sheet is saved at once.
inline constexpr std::uintmax_t kRowsAheadFromStoreBytes = std::uintmax_t{1} << 20;
inline constexpr std::int32_t kRowsAheadStep = 256;
// From this size of the job store on, a conversion builds the sheet while the job's Data is
// still being parsed (app::TEarlyRows). Below it the parse is over in a few tens of
// milliseconds, too soon for a second workbook and a thread to pay.
inline constexpr std::uintmax_t kEarlyRowsFromStoreBytes = std::uintmax_t{8} << 20;

// From this size of the job store on, a check (`--check`) keeps the elements of the job's Data
// array as bytes while it parses (json::TCompactArray) instead of as a tree, which for a job
// this large takes hundreds of megabytes: a check holds nothing else, so its peak falls to a
// sixth. Rebuilding the members each row reads costs it about a quarter more time, which a
// smaller job would pay for little. (A conversion keeps them from kRowsAheadFromStoreBytes on.)
inline constexpr std::uintmax_t kCompactDataFromStoreBytes = std::uintmax_t{64} << 20;
// The kept elements' bytes come in blocks of one huge page (an element larger than a block gets
// one of its own), mapped apart from the heap: one page fault each, and given back whole as soon
// as the rows built from them are released.
inline constexpr std::size_t kCompactArrayBlockBytes = kHugePageBytes;

// A new job store for a text longer than this gets SQLite pages of 64 KiB: fewer pages to chain
// for one large value.
inline constexpr std::size_t kStoreLargePagesFromBytes = std::size_t{1} << 20;

// The worksheet part's text goes to the deflate in blocks of this size; a sheet of more rows
// than kSheetFullBufferFromRows reserves the whole block (and a row's room) at once instead of
// growing into it.
inline constexpr std::size_t kSheetFlushBytes = 256 * 1024;
inline constexpr std::int32_t kSheetFullBufferFromRows = 256;
// The same for the shared strings part and its number of strings.
inline constexpr std::size_t kSharedStringsFlushBytes = 64 * 1024;
inline constexpr std::int32_t kSharedStringsFullBufferFromItems = 1024;

}  // namespace tabulon::platform::profile
