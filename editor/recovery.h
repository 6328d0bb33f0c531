// SPDX-License-Identifier: MIT
// Recovery files: what the editor writes every minute while a document has unsaved changes, so
// that a crash or a killed session loses at most that minute.
//
// A document's recovery file lies in the per-user output directory (private, beside the tools'
// output files), never beside or over the document: "quillet-recover-<key>.tex" holds the text
// as it would be saved, "quillet-recover-<key>.source" the document's path (empty for an
// unnamed document). The key is taken from the path, so each document has its own file; unnamed
// documents open at the same time are told apart by a slot number (0, 1, ...). The
// files go when the document is saved or closed normally; any left at the next start are
// offered back. No state.
#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace editor {

// The recovery file of a document ("" and its slot for an unnamed one); empty when the output
// directory cannot be made.
std::string recovery_file_for(const std::string& document_path, int unnamed_slot = 0);

// Writes the recovery file (atomically, mode 0600) and its source record; false when either
// fails, with the reason in `error` (when given), such as
// "cannot create output directory /x: readable by other users".
bool write_recovery(const std::string& document_path, const std::string& bytes,
                    std::string* error = nullptr, int unnamed_slot = 0);

// Removes a document's recovery file and source record, if there are any.
void remove_recovery(const std::string& document_path, int unnamed_slot = 0);
// The same for a recovery file by its name (one that find_recoveries gave).
void remove_recovery_file(const std::string& file);

struct Recovery {
    std::string document_path; // "" for an unnamed document
    std::string file;          // the recovery file
    std::time_t written = 0;
};

// The recovery files left in the output directory, newest first.
std::vector<Recovery> find_recoveries();

} // namespace editor
