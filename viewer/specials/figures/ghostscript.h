// Starting Ghostscript on PostScript that a document brings.
//
// gs trusts its command line: a file name there that begins with '%' names an I/O device
// (%pipe%CMD runs CMD through the shell, -dSAFER or not), one that begins with '@' is read as
// more arguments, one that begins with '-' is an option. So no name from a document ever goes
// on it: the PostScript arrives on gs's standard input ("-_" on the command line), a descriptor
// of the regular file that was found and checked, and every other word is ours. Each run also
// gets:
//   - a private directory (0700, in the scratch directory) for its raster and its messages,
//     whose "tmp" is its TMPDIR, TEMP and TMP: -dSAFER lets PostScript read, write, delete and
//     rename files in the temporary directory, which would otherwise be the shared /tmp; the
//     directory goes whole afterwards, with whatever gs left in it;
//   - an address space of at most ghostscript_address_space bytes, so a figure that allocates
//     without end meets a VMerror (out_of_memory) instead of taking the machine's memory;
//   - its own process group, stopped with the Child and killed when its owner ends (child.h).
// And what a run gives back: its raster (a binary PPM) and its first message. No state.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/runtime/child.h"

inline constexpr unsigned long long ghostscript_address_space = 1ull << 30;

// gs's path, looked up afresh each time (so a gs installed meanwhile is found); "" when none.
std::string ghostscript_program();

// A run's private directory, made in the scratch directory; "" (errno set) when none can be.
std::string make_ghostscript_directory();
// Removes such a directory and everything in it (links are removed, never followed).
void remove_ghostscript_directory(const std::string& directory);

// Starts `arguments` (gs's path first, "-_" where the PostScript is to be read) in the run's
// `directory` with `input` as standard input (the caller keeps its descriptor) and both of gs's
// streams in `messages`; false with errno set when gs cannot be started.
// Its address space is at most `address_space` bytes.
bool start_ghostscript(runtime::Child& child, const std::vector<std::string>& arguments, int input,
                       const std::string& directory, const std::string& messages,
                       unsigned long long address_space = ghostscript_address_space);

// Whether a run that ended with `exit_code` and wrote `messages` ran out of memory (gs says
// VMerror when an allocation is refused).
bool ghostscript_out_of_memory(int exit_code, const std::string& messages);

// The first line of what gs said (at most 120 characters), for a message; "" when it said nothing.
std::string ghostscript_first_line(const std::string& messages);

// The pixels of a binary PPM (gs's ppmraw: "P6", a comment, width, height, 255) of the given
// size: nullptr when it is not one. The pixels lie in `data`.
const std::uint8_t* ppm_pixels(std::string_view data, int width, int height);

// Turns a raster of gs's into ours by rows: `rows(first, last, spans)` for rows [first, last),
// the raster shared among up to four threads in blocks of about `block_pixels` (a big raster is
// mostly the kernel handing out fresh pages), their spans appended to `joined` in row order.
// Rows the threads could not take are done on the calling thread.
void rows_in_blocks(int width, int height, long long block_pixels,
                    const std::function<void(int, int, std::vector<gdi::CopySpan>&)>& rows,
                    std::vector<gdi::CopySpan>& joined);
