// Source-over compositing of premultiplied rasters (figures drawn by an external renderer).
#include <algorithm>
#include <vector>

#include "platform/gdi/objects.h"

using namespace gdi::detail;

BOOL gdi::blend_premultiplied(HDC hdc, int x, int y, int width, int height,
                              const std::uint8_t* pixels, int stride, const RECT& limit) {
    Dc* dc = find_dc(hdc);
    if (dc == nullptr) return FALSE;
    Bitmap* target = target_of(*dc);
    if (target == nullptr || pixels == nullptr || width <= 0 || height <= 0) return TRUE;
    RECT box = clip_box(*dc);
    std::int64_t x0 = std::max<std::int64_t>({x, box.left, limit.left});
    std::int64_t x1 = std::min<std::int64_t>({std::int64_t{x} + width, box.right, limit.right});
    std::int64_t y0 = std::max<std::int64_t>({y, box.top, limit.top});
    std::int64_t y1 = std::min<std::int64_t>({std::int64_t{y} + height, box.bottom, limit.bottom});
    if (x0 >= x1 || y0 >= y1) return TRUE;
    PixelView view = target->view();
    const int n = static_cast<int>(x1 - x0);
    std::vector<std::uint32_t> row(static_cast<std::size_t>(n));
    for (std::int64_t ty = y0; ty < y1; ++ty) {
        const std::uint8_t* src = pixels + (ty - y) * stride + (x0 - x) * 4;
        // Rows that are wholly transparent (the margins of most figures) are not touched.
        bool any = false;
        for (int i = 0; i < n && !any; ++i)
            any = src[4 * i + 3] != 0;
        if (!any) continue;
        read_row(view, static_cast<int>(ty), static_cast<int>(x0), n, row.data());
        for (int i = 0; i < n; ++i) {
            const std::uint8_t* p = src + 4 * i;
            unsigned a = p[3];
            if (a == 0) continue;
            COLORREF c = a == 255 ? RGB(p[2], p[1], p[0]) : [&] {
                COLORREF d = to_colour(view.format, view.colours, row[i]);
                unsigned keep = 255 - a;
                auto mix = [keep](unsigned s, unsigned dv) {
                    return std::min(255u, s + (dv * keep + 127) / 255);
                };
                return RGB(mix(p[2], GetRValue(d)), mix(p[1], GetGValue(d)),
                           mix(p[0], GetBValue(d)));
            }();
            row[i] = to_native(view.format, view.colours, c);
        }
        write_row(view, static_cast<int>(ty), static_cast<int>(x0), n, row.data());
    }
    return TRUE;
}
