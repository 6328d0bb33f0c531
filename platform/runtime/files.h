// SPDX-License-Identifier: MIT
// The few file calls the programs need beyond <cstdio> and <unistd.h>.
//
// fopen/fread/fseek, fstat, mkdir and rmdir are used directly: they already keep errno with
// the values callers test (ENOENT, EEXIST, EMFILE, ENFILE). What lives here is what they lack:
// whole-file reads and writes for the editor's output files, and the Win32 path calls the
// viewer's code is written against. Every failure leaves errno set, and the Win32-shaped calls
// also set GetLastError() to the same value. No state.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "platform/runtime/message_box.h" // DWORD

namespace runtime {

// Opens a file a document or a user names, for reading, without ever blocking on it: the open
// is non-blocking (a FIFO would wait for a writer, a device might never answer), only a regular
// file is kept, and the flag is cleared again so reads behave as usual. A directory gives -1
// with errno EISDIR; a FIFO, socket or device -1 with ENXIO; other failures keep open's errno.
// The descriptor is close-on-exec.
int open_regular_file(const char* path);
// The same as a stream opened with `mode` (a reading mode), or nullptr with errno set.
std::FILE* fopen_regular_file(const char* path, const char* mode = "rb");

// A fresh temporary file beside `target`, for writing a replacement and renaming it over
// `target`: named "<target>.tmp-XXXXXX", mode 0600, and locked (flock) while its descriptor is
// open, so keep it open until after the rename. Temporaries of that pattern that no writer
// holds any more (one killed half-way) and that are regular files of this user are removed
// first. Returns the descriptor and sets `temp_name`, or -1 with errno set.
int make_replacement_temporary(const std::string& target, std::string& temp_name);

// The whole file (a regular file only, opened as above), or nullopt with errno set.
std::optional<std::string> read_whole_file(const std::string& path);
// Replaces the file's contents; false with errno set.
bool write_whole_file(const std::string& path, std::string_view bytes);
// The file's size in bytes, or -1 with errno set (missing file: ENOENT).
std::int64_t file_size(const std::string& path);
bool is_regular_file(const std::string& path);
bool is_directory(const std::string& path);

// `path` made absolute against the current directory, with "." and ".." parts and doubled
// slashes removed by text alone (the file need not exist, links are not followed).
std::string full_path(std::string_view path);

} // namespace runtime

inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;

// Win32 shape of full_path: copies the full path into buffer and returns its length; when the
// buffer (size counted with the NUL) is too small, returns the size needed including the NUL;
// 0 on failure (empty name). *file_part (when file_part is not null) points into buffer at the
// text after the last slash, or is null when the path ends in a slash.
DWORD GetFullPathName(const char* name, DWORD size, char* buffer, char** file_part);
// FILE_ATTRIBUTE_DIRECTORY, or FILE_ATTRIBUTE_NORMAL / READONLY for other files;
// INVALID_FILE_ATTRIBUTES with errno and GetLastError() set when the path does not exist.
DWORD GetFileAttributes(const char* path);
