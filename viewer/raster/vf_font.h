// SPDX-License-Identifier: MIT
// Reader of VF (virtual font) files.
//
// The whole file is read at once: preamble, the font definitions (declared through the font
// registry as fonts of their own, loaded on their first character) and every character macro,
// which stay in memory in font.macros. The file is closed afterwards and its budget slot given
// back, so a virtual font never holds an open file.
#pragma once

struct Font;

// Called right after the two bytes 247, 202 were read from font.file. hush suppresses the
// checksum warning. Sets the virtual flag, setter set_macro, vf_slots, first_font, macros.
void scan_vf_font(Font& font, bool hush);
