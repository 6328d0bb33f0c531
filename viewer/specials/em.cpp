// SPDX-License-Identifier: MIT
// em: specials: `graph` pictures from BMP files, mapped read-only and drawn stretched.

#include "viewer/specials/em.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/runtime/files.h"
#include "viewer/core/util/util.h"
#include "viewer/specials/special.h"
#include "viewer/specials/view.h"

namespace {

namespace view = specials_view;

struct EmUnit {
    char name[3]; // held, not pointed to: the table stays read-only
    float per_inch;
};

constexpr EmUnit em_units[] = {
    {"pt", 72.27f},    {"pc", 6.0225f},   {"in", 1.0f},
    {"bp", 72.0f},     {"cm", 2.54f},     {"mm", 25.4f},
    {"dd", 67.54151f}, {"cc", 5.628459f}, {"sp", 72.27f * 65536.0f},
};

// A picture larger than this many pixels on a side is beyond any page; such sizes are
// treated as not understood.
constexpr float max_picture_pixels = 1 << 24;

bool is_white(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

const char* skip_white(const char* p) {
    while (is_white(*p))
        ++p;
    return p;
}

const char* skip_white_and_commas(const char* p) {
    while (is_white(*p) || *p == ',')
        ++p;
    return p;
}

// Reads "number unit" at p into a size (unshrunk pixels, -1 when not understood) and returns
// the position after the size and the separators that follow it.
const char* read_size(const char* p, float& size) {
    float v = 0;
    char unit[3] = {};
    int used = 0;
    size = -1;
    if (std::sscanf(p, "%f%2s%n", &v, unit, &used) == 2) {
        float pixels = em_length_to_pixels(v, unit);
        if (std::isfinite(pixels) && pixels >= 0 && pixels < max_picture_pixels) size = pixels;
        p += used;
    }
    while (*p == '.' || std::isalnum(static_cast<unsigned char>(*p)))
        ++p;
    return skip_white_and_commas(p);
}

// On the device this went to the debugger; the user never sees it.
void debugger_output(const char*) {}

bool ends_with_nocase(const std::string& name, const char* extension) {
    std::size_t n = std::strlen(extension);
    return name.size() >= n && strcasecmp(name.c_str() + name.size() - n, extension) == 0;
}

std::uint16_t u16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t u32(const std::uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void close_picture(EmPicture& picture, bool checked) {
    if (picture.view) {
        munmap(const_cast<std::uint8_t*>(picture.view), picture.size);
        picture.view = nullptr;
    }
    if (picture.fd >= 0) {
        int fd = picture.fd;
        picture.fd = -1;
        if (close(fd) != 0 && checked) {
            SetLastError(static_cast<DWORD>(errno));
            report_system_error("CloseHandle");
        }
    }
}

bool not_a_dib(const char* name) {
    if (special_messages_due()) std::fprintf(stderr, "ovelo: Error, %s is not a DIB!\n", name);
    return false;
}

// Checks the headers against the file's size and fills the header copy. Every offset read
// is inside the file; false (with the message) for anything this viewer cannot draw.
bool read_headers(EmPicture& picture, const char* name) {
    const std::uint8_t* file = picture.view;
    const std::uint64_t size = picture.size;
    if (size < 2 || u16(file) != 0x4D42) return not_a_dib(name);
    if (size < 18) return not_a_dib(name);
    const std::uint32_t header_size = u32(file + 14);
    BITMAPINFOHEADER& info = picture.info.bmiHeader;
    info = BITMAPINFOHEADER{};
    info.biSize = sizeof(BITMAPINFOHEADER);
    info.biPlanes = 1;
    std::uint64_t table_at, entries = 0;
    int bits;
    if (header_size == 12) {
        if (size < 26) return not_a_dib(name);
        picture.core_header = true;
        picture.width = u16(file + 18);
        picture.height = u16(file + 20);
        bits = u16(file + 24);
        if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return not_a_dib(name);
        table_at = 26;
        entries = bits <= 8 ? 1u << bits : 0;
        if (table_at + 3 * entries > size) return not_a_dib(name);
        // The 12-byte kind is converted, so drawing needs only one header form.
        for (std::uint64_t i = 0; i < entries; ++i) {
            const std::uint8_t* t = file + table_at + 3 * i;
            picture.info.bmiColors[i] = RGBQUAD{t[0], t[1], t[2], 0};
        }
        info.biCompression = BI_RGB;
    } else {
        if (header_size < 40 || 14 + static_cast<std::uint64_t>(header_size) > size)
            return not_a_dib(name);
        picture.width = static_cast<std::int32_t>(u32(file + 18));
        picture.height = static_cast<std::int32_t>(u32(file + 22));
        bits = u16(file + 28);
        const std::uint32_t compression = u32(file + 30);
        const bool masks = compression == BI_BITFIELDS && (bits == 16 || bits == 32);
        if (!(compression == BI_RGB || masks)) return not_a_dib(name);
        if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
            return not_a_dib(name);
        info.biCompression = compression;
        table_at = 14 + static_cast<std::uint64_t>(header_size);
        if (masks) {
            // Right after a 40-byte header, or inside the larger ones at the same place.
            if (14 + 40 + 12 > size) return not_a_dib(name);
            std::memcpy(picture.info.bmiColors, file + 14 + 40, 12);
        } else if (bits <= 8) {
            // A writer may store fewer entries than the depth allows; it says so here.
            const std::uint32_t used = u32(file + 46);
            entries = (used > 0 && used < (1u << bits)) ? used : 1u << bits;
            if (table_at + 4 * entries > size) return not_a_dib(name);
            std::memcpy(picture.info.bmiColors, file + table_at, 4 * entries);
        }
    }
    if (picture.width <= 0 || picture.height == 0 || picture.height == INT32_MIN)
        return not_a_dib(name);
    info.biWidth = picture.width;
    info.biHeight = picture.height;
    info.biBitCount = static_cast<WORD>(bits);
    info.biClrUsed = static_cast<DWORD>(entries);

    const std::uint64_t rows = static_cast<std::uint64_t>(std::llabs(picture.height));
    const std::uint64_t stride = (static_cast<std::uint64_t>(picture.width) * bits + 31) / 32 * 4;
    const std::uint64_t offset = u32(file + 10);
    if (offset < 14 || offset > size || stride * rows > size - offset) return not_a_dib(name);
    info.biSizeImage = static_cast<DWORD>(stride * rows);
    picture.bits = file + offset;
    return true;
}

int shrunk_size(float size) {
    if (size < 0) return -1;
    return static_cast<int>(std::floor(size / static_cast<float>(view::shrink())));
}

} // namespace

EmPicture::~EmPicture() {
    close_picture(*this, false);
}

float em_length_to_pixels(float v, const char* unit) {
    for (const EmUnit& u : em_units)
        if (std::strcmp(u.name, unit) == 0)
            return v * static_cast<float>(view::pixels_per_inch()) / u.per_inch;
    return -1;
}

void em_special(const char* text, int x, int y) {
    EmState& em = em_state();
    const char* p = skip_white(text);
    if (strncasecmp(p, "graph", 5) != 0) {
        warn_special("emspecial not handled: %s\n", p);
        return;
    }
    p = skip_white(p + 5);
    const char* name = p;
    while (*p && !is_white(*p) && *p != ',')
        ++p;
    // The whole name is kept: cutting a long one short would name another file.
    em.em_file_name.assign(name, static_cast<std::size_t>(p - name));

    em.em_width = em.em_height = -1;
    p = skip_white_and_commas(p);
    if (*p) {
        p = read_size(p, em.em_width);
        if (*p) read_size(p, em.em_height);
    }
    if (em.em_file_name.empty()) {
        if (special_messages_due()) std::fputs("em:graph: no file given\n", stderr);
        return;
    }
    include_picture(em.em_file_name.c_str(), x, y, shrunk_size(em.em_width),
                    shrunk_size(em.em_height));
}

void include_picture(const char* name, int x, int y, int width, int height) {
    std::string file = name;
    if (ends_with_nocase(file, ".bmp"))
        draw_bmp_picture(name, x, y, width, height);
    else if (ends_with_nocase(file, ".wmf") || ends_with_nocase(file, ".emf"))
        return;
    else if (special_messages_due())
        std::fprintf(stderr, "emgraph: %s, unknown file type\n", name);
}

void draw_bmp_picture(const char* name, int x, int y, int width, int height) {
    const view::Region r = view::region();
    auto touches = [&](int w, int h) {
        return x < r.right && static_cast<long long>(x) + w >= r.left && y < r.bottom &&
               static_cast<long long>(y) + h >= r.top;
    };
    // A picture that cannot reach the region is not even opened; without a size only its
    // corner can be tested before the header is read.
    if (x >= r.right || y >= r.bottom) return;
    if (width >= 0 && height >= 0 && !touches(width, height)) return;
    std::unique_ptr<EmPicture> picture = map_dib_file(name);
    if (!picture) return;
    const int source_height = picture->height < 0 ? -picture->height : picture->height;
    // A missing size is the picture's own, its pixels taken as pixels of the page.
    if (width < 0) width = shrunk_size(static_cast<float>(picture->width));
    if (height < 0) height = shrunk_size(static_cast<float>(source_height));
    if (touches(width, height) && width > 0 && height > 0)
        StretchDIBits(view::pass_dc(), x - view::base_x(), y - view::base_y(), width, height, 0, 0,
                      picture->width, source_height, picture->bits, &picture->info, DIB_RGB_COLORS,
                      SRCCOPY);
    close_picture(*picture, true);
}

std::unique_ptr<EmPicture> map_dib_file(const char* name) {
    auto picture = std::make_unique<EmPicture>();
    picture->fd = runtime::open_regular_file(name);
    struct stat st {};
    if (picture->fd >= 0 && fstat(picture->fd, &st) != 0) close_picture(*picture, false);
    if (picture->fd < 0) {
        // A directory, FIFO or device is there but is no picture: say so, as for a text file.
        if (errno == EISDIR || errno == ENXIO)
            not_a_dib(name);
        else
            debugger_output("Fail in file open");
        return nullptr;
    }
    picture->size = static_cast<std::size_t>(st.st_size);
    if (picture->size < 2) {
        // An empty file cannot be mapped; it is simply not a BMP.
        not_a_dib(name);
        close_picture(*picture, true);
        return nullptr;
    }
    void* view = mmap(nullptr, picture->size, PROT_READ, MAP_PRIVATE, picture->fd, 0);
    if (view == MAP_FAILED) {
        SetLastError(static_cast<DWORD>(errno));
        report_system_error("Fail in mapping view of the Map File object");
    }
    picture->view = static_cast<const std::uint8_t*>(view);
    if (!read_headers(*picture, name)) {
        close_picture(*picture, true);
        return nullptr;
    }
    return picture;
}
