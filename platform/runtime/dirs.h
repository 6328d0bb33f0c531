// SPDX-License-Identifier: MIT
// The per-user directories the programs share.
//
// The output directory holds what a started program wrote: "NAME-stdout.txt" and
// "NAME-stderr.txt", NAME being the program's file name without directory and extension. It is
// $OVELO_OUTPUT_DIR when set (and not empty), else ${XDG_CACHE_HOME:-$HOME/.cache}/ovelo/output.
// The scratch directory (where the editor generates fonts) is $OVELO_SCRATCH_DIR, else
// ${XDG_CACHE_HOME:-$HOME/.cache}/ovelo/scratch. The font directory, where an installed tree's
// texmf.cnf looks first ($OVELO_FONT_DIR/pk, $OVELO_FONT_DIR/tfm), is $OVELO_FONT_DIR, else
// ${XDG_CACHE_HOME:-$HOME/.cache}/ovelo/fonts. So one root holds what the programs keep.
//
// Both are private: a missing directory is created with mode 0700 (missing parents too); an
// existing one must be a directory owned by this user and not writable by group or others,
// since files in it are truncated and rewritten by name. The output directory must not be
// readable by them either: the editor keeps unsaved text there. The paths are computed afresh on
// each call from the environment, so a test may point them elsewhere with setenv. No state.
#pragma once

#include <string>
#include <string_view>

namespace runtime {

// The paths without creating anything (no trailing slash).
std::string output_directory_path();
std::string scratch_directory_path();
std::string font_directory_path();

// Sets OVELO_FONT_DIR to font_directory_path() unless it is set, so that kpathsea, here and in
// every program started later (mktexpk, kpsewhich), expands the texmf.cnf entries to it.
void export_font_directory();

// The path, the directory created if missing. On failure: "" with errno set, and `error` (when
// given) gets a one-line message such as
// "cannot create output directory /x/y: Permission denied".
std::string output_directory(std::string* error = nullptr);
std::string scratch_directory(std::string* error = nullptr);

// The private directory where one user's running programs meet (sockets, lock files):
// ${XDG_RUNTIME_DIR}/NAME-UID, or NAME-UID in $TMPDIR (else /tmp) when XDG_RUNTIME_DIR is unset,
// created with mode 0700 when missing. What is there must be a real directory (a link is never
// followed), owned by this user, with no access for group or others; anything else is left as
// it is and refused, since another user could read or answer what is said there. On failure:
// "" with errno set, and `error` (when given) gets a one-line message such as
// "cannot use hand-over directory /tmp/ovelo-win-1000: owned by another user".
std::string runtime_directory(const std::string& name, const char* what,
                              std::string* error = nullptr);

// "latex" for "/usr/bin/latex", "C:\tree\bin\latex.exe" or "latex.exe": the text after the
// last slash or backslash, cut at its last "." (a name that would become empty stays whole).
std::string program_base_name(std::string_view program);

// output_directory_path() + "/" + "%s-stdout.txt" (resp. "%s-stderr.txt") with the base name of
// `program`. Does not create the directory.
std::string stdout_file_for(std::string_view program);
std::string stderr_file_for(std::string_view program);

} // namespace runtime
