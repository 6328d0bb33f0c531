// SPDX-License-Identifier: MIT
// Writes the seed corpora of the fuzz targets into DIR/dvi, DIR/pk, DIR/vf, DIR/bmp,
// DIR/special, DIR/synctex, DIR/fontmap, DIR/encoding and DIR/tfm: the harness's samples and a few
// variations of each that reach more branches.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "tests/fixtures/builders/fixtures.h"

namespace {

// The fixture builders return a byte container, while put and the harness samples work with
// std::string. Copying by iterators takes the length from the container, so zero bytes inside
// binary files survive.
std::string text_of(const fixtures::Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Creates only the last level of `dir`, so its parent must exist already. The result of mkdir is
// ignored because several puts share a directory and it usually exists by then; a directory that
// could not be made shows up as a failed fopen. A file of the same name is overwritten.
bool put(const std::string& dir, const std::string& name, const std::string& contents) {
    mkdir(dir.c_str(), 0755);
    FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
    if (f == nullptr) return false;
    std::fwrite(contents.data(), 1, contents.size(), f);
    return std::fclose(f) == 0;
}

// Builds a picture of 7 by 4 pixels. At 1, 4, 8 and 24 bits a row takes 7, 28, 56 and 168 bits,
// none a multiple of the 32 that BMP rows are padded to, so every depth main asks for needs row
// padding.
std::string bmp(int bits, fixtures::BmpHeader header, bool top_down) {
    fixtures::BmpImage image;
    image.width = 7;
    image.height = 4;
    image.bits = bits;
    image.header = header;
    image.top_down = top_down;
    for (int i = 0; i < image.width * image.height; ++i) {
        // Deep pixels hold colours, shallower ones palette indices. With 28 pixels i ends at 27,
        // so i * 9 reaches 243 and every component stays within 0 to 255. The modulo keeps an
        // index within its depth: at 1 bit the pixels alternate 0 and 1.
        if (bits >= 16)
            image.pixels.push_back(fixtures::rgb(i * 9, 255 - i * 9, i * 3));
        else
            image.pixels.push_back(static_cast<std::uint32_t>(i % (1 << bits)));
    }
    // The cap of 16 entries keeps i * 16 at 240 or less, within a colour byte. A 1-bit picture
    // gets two entries, (0, 0, 255) and (16, 0, 239).
    if (bits < 16)
        for (int i = 0; i < (1 << bits) && i < 16; ++i)
            image.palette.push_back(fixtures::rgb(i * 16, 0, 255 - i * 16));
    return text_of(fixtures::bmp_file(image));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds DIR\n");
        return 1;
    }
    std::string dir = argv[1];
    // Made first because put creates just the subdirectory below it.
    mkdir(dir.c_str(), 0755);
    // From here on `ok` chains the writes: after the first failure && skips every later put, files
    // already written stay, and the exit status is 1.
    bool ok = put(dir + "/dvi", "sample.dvi", fuzz::sample_dvi()) &&
              put(dir + "/dvi", "every_tstf.dvi", fuzz::every_char_dvi("tstf")) &&
              put(dir + "/dvi", "every_vtst.dvi", fuzz::every_char_dvi("vtst")) &&
              put(dir + "/dvi", "specials.dvi", fuzz::specials_dvi("color push rgb 1 0 0\npn 3"));
    // The text's pages are the drawing's.
    ok = ok && put(dir + "/text", "sample.dvi", fuzz::sample_dvi()) &&
         put(dir + "/text", "every_tstf.dvi", fuzz::every_char_dvi("tstf")) &&
         put(dir + "/text", "every_vtst.dvi", fuzz::every_char_dvi("vtst"));
    ok = ok && put(dir + "/pk", "sample.pk", fuzz::sample_pk());
    ok = ok && put(dir + "/vf", "sample.vf", fuzz::sample_vf());
    ok = ok && put(dir + "/bmp", "sample8.bmp", fuzz::sample_bmp());
    // Gives eight files, info1.bmp to info24.bmp and core1.bmp to core24.bmp, one for each depth
    // under both header kinds.
    for (int bits : {1, 4, 8, 24}) {
        std::string n = std::to_string(bits);
        ok = ok &&
             put(dir + "/bmp", "info" + n + ".bmp", bmp(bits, fixtures::BmpHeader::info40, false));
        ok = ok &&
             put(dir + "/bmp", "core" + n + ".bmp", bmp(bits, fixtures::BmpHeader::core12, false));
    }
    ok = ok && put(dir + "/bmp", "topdown24.bmp", bmp(24, fixtures::BmpHeader::info40, true));
    const std::vector<std::string> specials = {
        "color push rgb 1 0 0\ncolor push cmyk 0 1 1 0\ncolor pop\ncolor pop",
        "color push Red\ncolor gray 0.3\ncolor pop\nbackground rgb 0 0 1",
        "background cmyk 0.1 0.2 0.3 0.4\ncolor push hsb 0.5 1 1",
        "pn 10\npa 0 0\npa 500 300\npa 1000 0\nfp",
        "pa 0 0\npa 500 500\nda 0.1\npa 0 0\npa 500 0\ndt 0.05",
        "pa 0 0\npa 300 400\npa 600 0\nsp",
        "ar 0 0 400 300 0 6.28319\nia 0 0 200 200 1 3",
        "sh 0.5\npa 0 0\npa 500 0\npa 500 500\nfp\ntx 0123456789abcdef\nwh\nbk",
        "psfile=fig.eps llx=0 lly=0 urx=72 ury=72 rwi=720",
        "PSfile=\"fig.eps\" llx=0 lly=0 urx=100 ury=50 rwi=1000 rhi=500",
        "ps: plotfile x\n\" 1 2 moveto\n! /x 1 def\nheader=foo.pro\npsfile fig.eps",
        "em:graph pic.bmp,1cm,1cm\nem:graph pic.bmp 2in 1in\nem:moveto\nem:graph x.wmf\nem:graph",
        "landscape\npapersize=210mm,297mm\nunknown  special",
    };
    // A page of two lines and a page of one, as latex -synctex=1 writes them.
    ok = ok && put(dir + "/synctex", "two_pages.synctex",
                   "SyncTeX Version:1\nInput:1:./doc.tex\nOutput:dvi\nMagnification:1000\n"
                   "Unit:1\nX Offset:0\nY Offset:0\nContent:\n!100\n{1\n"
                   "[1,7:4063232,41484288:22609920,40435712,0\n"
                   "(1,5:4063232,4128768:22609920,455111,127431\nh1,4:4063232,4128768:983040,0,0\n"
                   "x1,4:6775699,4128768\ng1,4:6994152,4128768\nk1,5:26673152,4128768:14319602\n)\n"
                   "(1,7:4063232,4915200:22609920,455111,0\nx1,6:6094851,4915200\n"
                   "$1,6:6422532,4915200\n)\n"
                   "]\n}1\n!60\n{2\n[1,9:4063232,41484288:22609920,40435712,0\n"
                   "(1,8:4063232,4128768:22609920,455111,0\nx1,8:6775699,4128768\n)\n]\n}2\n"
                   "Postamble:\nCount:20\n!30\nPost scriptum:\n");
    // The name comes from the position, s0.txt to s12.txt, so an entry inserted in the middle
    // shifts the names of those after it.
    for (std::size_t i = 0; i < specials.size(); ++i)
        ok = ok && put(dir + "/special", "s" + std::to_string(i) + ".txt", specials[i]);
    ok = ok && put(dir + "/fontmap", "small.map",
                   "% comment\nptmr8r NimbusRomNo9L-Regu \" TeXBase1Encoding ReEncodeFont \" "
                   "<8r.enc <utmr8a.pfb\nptmro8r Times \" .167 SlantFont \" <[8r.enc <<a.pfb\n"
                   "narrow N \".82 ExtendFont\" <x.otf\nttf 4 < y.ttf\nresident Times-Roman\n");
    std::string names = "/Seed [";
    // Exactly 256 names, the size of an encoding array: /g0, /g8 and so on to /g248 are 32 real
    // names, each starting a line, and the other 224 are /.notdef.
    for (int i = 0; i < 256; ++i)
        names += i % 8 == 0 ? "\n/g" + std::to_string(i) : " /.notdef";
    ok = ok && put(dir + "/encoding", "seed.enc", "% seed\n" + names + "\n] def\n");
    fixtures::TfmFont metric;
    // The codes 65, 103 and 255 leave gaps between them and end at the highest code a TFM file can
    // hold.
    metric.chars = {{'A', 1 << 19, 1 << 18, 0}, {'g', 1 << 18, 1 << 17, 1 << 16}, {255, 1 << 20}};
    ok = ok && put(dir + "/tfm", "seed.tfm", text_of(fixtures::tfm_file(metric)));
    return ok ? 0 : 1;
}
