// Files and folders. Paths are UTF-8 byte strings with '/' as separator.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace tabulon::platform {

bool FileExists(const std::string& path);
bool FolderExists(const std::string& path);

// The local date and time of the file's last modification; false when it cannot be read.
bool FileModifiedTime(const std::string& path, LocalDateTime& modified);

// Creates the folder with all missing parents; true when it exists afterwards. On failure
// `error_code`, when given, receives the errno value of the step that failed.
bool ForceFolders(const std::string& path, int* error_code = nullptr);

// The whole content of a file; raises EFOpenError / EReadError.
std::string ReadWholeFile(const std::string& path);

// Creates or truncates the file and writes `bytes`; raises EFCreateError / EWriteError.
void WriteWholeFile(const std::string& path, std::string_view bytes);

// Appends `bytes` to the file, creating it when missing; raises EFOpenError / EWriteError.
// One open (for appending), one write and one close per call, so that appends of several
// processes to one file never interleave.
void AppendToFile(const std::string& path, std::string_view bytes);
// As above, with the bytes given in consecutive pieces, joined and written at once.
void AppendToFile(const std::string& path, std::initializer_list<std::string_view> pieces);

// The folder part of a path with its trailing separator ("a/b/c.txt" gives "a/b/"), or "".
std::string ExtractFilePath(const std::string& path);

// The folder part without its trailing separator ("a/b/c.txt" gives "a/b").
std::string ExtractFileDir(const std::string& path);

// The name part of a path ("a/b/c.txt" gives "c.txt").
std::string ExtractFileName(const std::string& path);

// Every backslash becomes '/': job producers and settings files may write paths with backslashes.
std::string BackslashesToSlashes(std::string_view path);

// `folder` + `name` when that file exists; otherwise the first entry of `folder` whose name
// equals `name` ignoring ASCII case; otherwise `folder` + `name` unchanged. `folder` ends
// with '/'.
std::string ResolveCaseInsensitive(const std::string& folder, const std::string& name);

// Renames a file, replacing an existing file of the new name (atomic within one file system);
// raises EFCreateError.
void RenameFile(const std::string& from, const std::string& to);

// Removes a file; false when it could not be removed (then `error_code`, when given, receives
// the errno value).
bool DeleteFile(const std::string& path, int* error_code = nullptr);

// Flushes a folder's entries to the disk (after a rename into it); failures are ignored.
void SyncFolder(const std::string& path);

}  // namespace tabulon::platform
