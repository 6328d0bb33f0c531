// SPDX-License-Identifier: MIT
#include "platform/gdi/fit.h"

#include "platform/gdi/objects.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

namespace gdi {

namespace {

struct Tap {
    int index;
    float weight;
};

// For each of `to` output pixels along one axis, the source pixels it covers out of `from`
// and their shares (summing to 1). Works for enlarging too: then a pixel covers part of one
// or two source pixels.
std::vector<std::vector<Tap>> taps_for(int from, int to) {
    // From 5 to 2 pixels the scale is 2.5: output 0 covers 0 to 2.5 and takes pixels 0, 1 and 2
    // with weights 0.4, 0.4 and 0.2; output 1 takes 2, 3 and 4 with 0.2, 0.4 and 0.4.
    std::vector<std::vector<Tap>> taps(static_cast<std::size_t>(to));
    double scale = static_cast<double>(from) / to;
    for (int i = 0; i < to; ++i) {
        double lo = i * scale, hi = (i + 1) * scale;
        // The cap at from - 1 keeps the index inside the source when rounding puts hi slightly
        // above from.
        int last = std::min(from - 1, static_cast<int>(std::ceil(hi)) - 1);
        for (int j = static_cast<int>(lo); j <= last; ++j) {
            double w = std::min(hi, j + 1.0) - std::max(lo, static_cast<double>(j));
            if (w > 0) taps[i].push_back({j, static_cast<float>(w / scale)});
        }
    }
    return taps;
}

} // namespace

// Both dimensions must be positive, since the larger one is the divisor. 300 x 200 with a longer
// side of 100 gives 100 x 67; 1000 x 1 would round to a height of 0 and is raised to 1.
SIZE fitted_size(int width, int height, int longer_side) {
    if (width >= height)
        return {longer_side, std::max(1, static_cast<LONG>(std::lround(static_cast<double>(height) *
                                                                       longer_side / width)))};
    return {std::max(1, static_cast<LONG>(
                            std::lround(static_cast<double>(width) * longer_side / height))),
            longer_side};
}

HBITMAP fit_bitmap(HBITMAP source, int longer_side) {
    BITMAP bm{};
    if (longer_side < 1 || GetObject(source, sizeof bm, &bm) != sizeof bm || bm.bmWidth < 1 ||
        bm.bmHeight < 1)
        return nullptr;
    SIZE size = fitted_size(bm.bmWidth, bm.bmHeight, longer_side);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = size.cx;
    info.bmiHeader.biHeight = -size.cy;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP copy = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (copy == nullptr) return nullptr;
    // The source's rows are read whole, not pixel by pixel through its handle.
    detail::Object* object = detail::find_object(source);
    detail::Bitmap* pixels_of = object ? std::get_if<detail::Bitmap>(&object->data) : nullptr;
    if (pixels_of == nullptr) {
        DeleteObject(copy);
        return nullptr;
    }
    const detail::PixelView view = pixels_of->view();
    std::vector<std::uint32_t> raw(static_cast<std::size_t>(bm.bmWidth));

    auto columns = taps_for(bm.bmWidth, size.cx);
    auto rows = taps_for(bm.bmHeight, size.cy);
    // Source rows averaged across, three channels per output column; a source row serves
    // the one or two output rows that overlap it (more when enlarging), so only the rows of
    // the current output row are kept.
    std::map<int, std::vector<float>> across;
    auto row_across = [&](int y) -> const std::vector<float>& {
        auto found = across.find(y);
        if (found != across.end()) return found->second;
        std::vector<COLORREF> pixels(static_cast<std::size_t>(bm.bmWidth));
        detail::read_row(view, y, 0, bm.bmWidth, raw.data());
        for (int x = 0; x < bm.bmWidth; ++x)
            pixels[x] = detail::to_colour(view.format, view.colours, raw[x]);
        std::vector<float> sums(static_cast<std::size_t>(size.cx) * 3, 0.0f);
        for (int c = 0; c < size.cx; ++c) {
            for (const Tap& t : columns[c]) {
                COLORREF p = pixels[t.index];
                sums[3 * c] += t.weight * static_cast<float>(GetRValue(p));
                sums[3 * c + 1] += t.weight * static_cast<float>(GetGValue(p));
                sums[3 * c + 2] += t.weight * static_cast<float>(GetBValue(p));
            }
        }
        return across.emplace(y, std::move(sums)).first->second;
    };
    auto* out = static_cast<std::uint8_t*>(bits);
    int stride = size.cx * 4;
    std::vector<float> sum(static_cast<std::size_t>(size.cx) * 3);
    for (int r = 0; r < size.cy; ++r) {
        across.erase(across.begin(), across.lower_bound(rows[r].front().index));
        std::fill(sum.begin(), sum.end(), 0.0f);
        for (const Tap& t : rows[r]) {
            const std::vector<float>& line = row_across(t.index);
            for (std::size_t i = 0; i < sum.size(); ++i)
                sum[i] += t.weight * line[i];
        }
        for (int c = 0; c < size.cx; ++c) {
            std::uint32_t value = 0;
            for (int k = 0; k < 3; ++k) {
                int v = std::clamp(static_cast<int>(std::lround(sum[3 * c + k])), 0, 255);
                value |= static_cast<std::uint32_t>(v) << (16 - 8 * k); // 0x00RRGGBB
            }
            std::memcpy(out + static_cast<std::size_t>(r) * stride + 4 * c, &value, 4);
        }
    }
    return copy;
}

} // namespace gdi
