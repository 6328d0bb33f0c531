// SPDX-License-Identifier: MIT
// The DVI commands by number, written out once for every reader of DVI bytes: the page
// interpreter (and the virtual-font packets it runs, which use the same commands), the page
// scan, the preamble and postamble, and the font definitions of DVI and VF files.
//
// A command with 1 to 4 forms (set1..set4, right1..right4, ...) is named by its first form;
// the form with k parameter bytes is FIRST + k - 1. w0, x0, y0 and z0 are followed by their
// 1..4 byte forms.
#pragma once

namespace dvi {

enum Opcode : int {
    SET_CHAR_0 = 0, // ..127: set the character of that code
    SET1 = 128,
    SET_RULE = 132,
    PUT1 = 133,
    PUT_RULE = 137,
    NOP = 138,
    BOP = 139,
    EOP = 140,
    PUSH = 141,
    POP = 142,
    RIGHT1 = 143,
    W0 = 147,
    X0 = 152,
    DOWN1 = 157,
    Y0 = 161,
    Z0 = 166,
    FNT_NUM_0 = 171, // ..234: select font 0..63
    FNT1 = 235,
    XXX1 = 239,
    FNT_DEF1 = 243,
    PRE = 247,
    POST = 248,
    POST_POST = 249,
    SREFL = 250, // begin and end of a reflected (right-to-left) segment
    EREFL = 251,
};

// In a VF file, the number of xxx4 begins a character packet of the long form; the short
// forms are numbered by their packet length (0..241). The file ends with POST.
inline constexpr int VF_LONG_CHAR = 242;

// The identification byte of the preamble and postamble, and the filler of the file's end.
inline constexpr int ID = 2;
inline constexpr int TRAILER = 223;

// The number of parameter bytes of a command that takes a fixed number; -1 for the commands
// whose length is in their parameters (xxx, fnt_def) and those that cannot appear in a page.
constexpr int fixed_parameter_bytes(int c) {
    if (c < SET1) return 0;
    if (c < SET_RULE) return c - SET1 + 1;
    if (c == SET_RULE || c == PUT_RULE) return 8;
    if (c < PUT_RULE) return c - PUT1 + 1;
    if (c == NOP || c == PUSH || c == POP) return 0;
    if (c >= RIGHT1 && c < W0) return c - RIGHT1 + 1;
    if (c >= DOWN1 && c < Y0) return c - DOWN1 + 1;
    if (c >= W0 && c < FNT_NUM_0) { // w, x, y, z: the 0 form, then 1..4 bytes
        int zero_form = c < X0 ? W0 : c < DOWN1 ? X0 : c < Z0 ? Y0 : Z0;
        return c - zero_form;
    }
    if (c >= FNT_NUM_0 && c < FNT1) return 0;
    if (c >= FNT1 && c < XXX1) return c - FNT1 + 1;
    if (c == SREFL || c == EREFL) return 0;
    return -1;
}

} // namespace dvi
