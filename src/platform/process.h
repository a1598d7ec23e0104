// The process: the executable's folder, the message box and ending the process.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tabulon::platform {

// Sets the C library's locale from the environment for the categories the program reads (the
// charset, numbers, times and the system's messages), as the program entry does.
void InitLocale();

// Sets the heap up for a one-shot run: blocks up to profile::kMmapThresholdBytes from the heap,
// larger ones mapped apart (run_profile.h), and one heap for all threads.
// The heap grows in the allocator's small steps until TuneHeapForJob knows the job's size, so
// that a small job needs little address space.
void TuneHeapForOneRun();
// Lets the heap grow in steps that scale with the job (its stored size in bytes): a large job
// allocates and frees many large blocks, and growing in small steps costs a system call and a
// page fault per fresh page each time. Steps within the bounds of run_profile.h.
void TuneHeapForJob(uint64_t aStoredBytes);

// The real folder of the running executable, with its trailing '/'.
std::string ExecutableFolder();

// Shows a message box: the text as one line on stderr (UTF-8), without waiting.
void ShowMessageBox(std::u16string_view aText);

// Writes the UTF-8 text as one line on stderr, in one write; line breaks inside it become
// spaces.
void WriteStderrLine(std::string_view aText);

// Makes a write beyond the file-size limit (RLIMIT_FSIZE) fail with EFBIG like any other failed
// write, instead of ending the process with SIGXFSZ.
void IgnoreFileSizeSignal();

// Ends the process at once with the exit code (0 for every end of a run); no further code of the
// program runs. Standard output is flushed first.
[[noreturn]] void EndProcess(int aExitCode = 0);

// Opens a document with the desktop's associated application (xdg-open), detached, without a
// shell. Skipped when neither DISPLAY nor WAYLAND_DISPLAY is set; the outcome is not checked.
void OpenWithDesktop(const std::string& aPath);

}  // namespace tabulon::platform
