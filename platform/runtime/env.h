// SPDX-License-Identifier: MIT
// Environment values and the current directory.
//
// The process environment plays the part of the device's environment store: the editor writes
// TEXMFCNF, PATH and PWD here and every program it starts inherits them. The current directory
// is the process's own. These are thin wrappers; they exist so that the callers' Win32-shaped
// code (GetCurrentDirectory/SetCurrentDirectory) reads as it does on the device, and so that a
// failure leaves errno and GetLastError() (message_box.h) set alike.
#pragma once

#include <optional>
#include <string>

#include "platform/runtime/message_box.h" // DWORD, SetLastError

namespace runtime {

// The value, or nullopt when unset.
std::optional<std::string> get_env(const char* name);
// getenv with a default for unset values.
std::string get_env_or(const char* name, const std::string& fallback);
// Sets (overwrites) a value; false with errno on failure (an empty name or one with '=').
bool set_env(const char* name, const std::string& value);
// Removes a value; false with errno on failure.
bool unset_env(const char* name);

// Drops the empty and relative elements from PATH (each would mean the current directory or
// one below it, and the current directory is a document's), so that neither this program nor a
// program it starts (a script running its helpers by name, kpathsea running mktexpk) runs a
// program from there. A PATH left with nothing becomes the system's default path: an empty one
// would mean the current directory again. Nothing when PATH is unset.
void keep_absolute_path_directories();

// The current directory; "" with errno on failure.
std::string current_directory();

} // namespace runtime

// Win32 shapes. GetCurrentDirectory copies the directory into buffer and returns its length
// without the terminating NUL; when the buffer (size counted with the NUL) is too small it
// returns the size needed including the NUL and leaves the buffer alone; 0 on failure.
DWORD GetCurrentDirectory(DWORD size, char* buffer);
// true on success; false with errno and GetLastError() set.
bool SetCurrentDirectory(const char* path);
