// SPDX-License-Identifier: MIT
// The handle table, stock objects, contexts, selection and deletion.
#include "platform/gdi/objects.h"
#include "platform/gdi/window_dc.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>

namespace gdi::detail {
namespace {

// Numbers step by 16 from a base that no small integer or null reaches.
constexpr std::uintptr_t first_id = 0x10000;
constexpr std::uintptr_t id_step = 16;

// The whole state behind the handles. Objects and contexts draw from one counter, so an id is
// never in both maps. Holding them through unique_ptr keeps their addresses fixed while the maps
// grow. A stock entry of 0 means that object hasn't been made yet.
struct Table {
    std::uintptr_t next = first_id;
    std::unordered_map<std::uintptr_t, std::unique_ptr<Object>> objects;
    std::unordered_map<std::uintptr_t, std::unique_ptr<Dc>> dcs;
    std::uintptr_t stock[9] = {};
    std::uintptr_t stock_bitmap = 0;
    DisplayCaps caps;
    const WindowDcProvider* provider = nullptr;
};

// Built on first use, so it is ready even for a caller that runs during static initialisation.
Table& table() {
    static Table t;
    return t;
}

// Ids count up, 0x10000, 0x10010 and so on, and are not handed out again after a deletion. A stale
// handle therefore finds nothing instead of a newer object.
std::uintptr_t new_id() {
    Table& t = table();
    std::uintptr_t id = t.next;
    t.next += id_step;
    return id;
}

// The second half of a delayed deletion: DeleteObject marks a selected pen or brush, and the last
// context to let go of it frees it here.
void free_if_unused(std::uintptr_t id) {
    Table& t = table();
    auto it = t.objects.find(id);
    if (it != t.objects.end() && it->second->deleted && it->second->selections == 0)
        t.objects.erase(it);
}

// The count says how many context slots hold the object. Id 0, the empty bitmap slot, finds no
// object and is skipped.
void add_selection(std::uintptr_t id) {
    if (Object* o = object_by_id(id)) ++o->selections;
}

void drop_selection(std::uintptr_t id) {
    if (Object* o = object_by_id(id)) {
        --o->selections;
        // The object may be gone after this call, so the pointer must not be used again.
        free_if_unused(id);
    }
}

// The flag is set before the object enters the table. It exempts the object from deletion and from
// the one-context rule for bitmaps.
std::uintptr_t make_stock(Object object) {
    object.stock = true;
    return id_of(add_object(std::move(object)));
}

// Makes the object on first request and returns the same id from then on. An index out of range
// gives 0 and sets no error; GetStockObject does that for its callers.
std::uintptr_t stock_id(int index) {
    Table& t = table();
    if (index < 0 || index > NULL_PEN) return 0;
    if (t.stock[index] == 0) {
        static constexpr COLORREF brush_colours[] = {RGB(255, 255, 255), RGB(192, 192, 192),
                                                     RGB(128, 128, 128), RGB(64, 64, 64),
                                                     RGB(0, 0, 0)};
        Object o;
        // The brush constants up to BLACK_BRUSH start at 0 and follow the order of the colour
        // table, so the index can be used directly.
        if (index <= BLACK_BRUSH) {
            o.data = Brush{BS_SOLID, brush_colours[index], nullptr};
        } else if (index == NULL_BRUSH) {
            o.data = Brush{BS_NULL, 0, nullptr};
        } else if (index == WHITE_PEN) {
            o.data = Pen{PS_SOLID, 1, RGB(255, 255, 255)};
        } else if (index == BLACK_PEN) {
            o.data = Pen{PS_SOLID, 1, RGB(0, 0, 0)};
        } else {
            o.data = Pen{PS_NULL, 1, 0};
        }
        t.stock[index] = make_stock(std::move(o));
    }
    return t.stock[index];
}

// The 1 x 1 one-bit bitmap a fresh memory context holds. Stock objects may be selected into
// any number of contexts, so it is shared.
std::uintptr_t stock_bitmap_id() {
    Table& t = table();
    if (t.stock_bitmap == 0) {
        Bitmap b;
        b.format = PixelFormat::index1;
        b.width = b.height = 1;
        // A row of one pixel needs a single bit, but rows are padded to four bytes, so the whole
        // image is four bytes.
        b.stride = 4;
        b.colours = {RGB(0, 0, 0), RGB(255, 255, 255)};
        b.bits.assign(4, 0);
        Object o;
        o.data = std::move(b);
        t.stock_bitmap = make_stock(std::move(o));
    }
    return t.stock_bitmap;
}

// The one place where a new context's selections are counted. The slots must hold their final ids
// before this call, or the counts won't match what release_dc_record takes off later.
HDC add_dc(std::unique_ptr<Dc> dc) {
    std::uintptr_t id = new_id();
    add_selection(dc->bitmap);
    add_selection(dc->pen);
    add_selection(dc->brush);
    table().dcs.emplace(id, std::move(dc));
    return handle_of<HDC>(id);
}

std::unique_ptr<Dc> new_dc(DcKind kind) {
    auto dc = std::make_unique<Dc>();
    dc->kind = kind;
    // Display and window contexts start without a bitmap. create_window_dc fills in its surface
    // afterwards; a display context keeps 0, so target_of gives null and the line and fill calls
    // paint nothing.
    dc->bitmap = kind == DcKind::memory ? stock_bitmap_id() : 0;
    dc->pen = stock_id(BLACK_PEN);
    dc->brush = stock_id(WHITE_BRUSH);
    return dc;
}

void release_dc_record(std::uintptr_t id) {
    Table& t = table();
    auto it = t.dcs.find(id);
    if (it == t.dcs.end()) return;
    // The record is taken out of the map but kept alive, because its three slots are still needed
    // to drop the selections. This can free a pen or brush that was waiting for deletion.
    std::unique_ptr<Dc> dc = std::move(it->second);
    t.dcs.erase(it);
    drop_selection(dc->bitmap);
    drop_selection(dc->pen);
    drop_selection(dc->brush);
}

} // namespace

// Also finds objects marked as deleted and leaves the last error alone. Contexts look up their
// slots this way, so a deleted pen or brush keeps drawing while it is selected.
Object* object_by_id(std::uintptr_t id) {
    Table& t = table();
    auto it = t.objects.find(id);
    return it == t.objects.end() ? nullptr : it->second.get();
}

// The lookup for handles that come from callers. An object marked as deleted counts as invalid
// here even though it still exists, and each failure sets the last error.
Object* find_object(HGDIOBJ handle) {
    if (handle == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Object* o = object_by_id(id_of(handle));
    if (o == nullptr || o->deleted) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return o;
}

// This and the two lookups below give null both for an unknown id and for an object of another
// kind.
Bitmap* find_bitmap(std::uintptr_t id) {
    Object* o = object_by_id(id);
    return o ? std::get_if<Bitmap>(&o->data) : nullptr;
}
Pen* find_pen(std::uintptr_t id) {
    Object* o = object_by_id(id);
    return o ? std::get_if<Pen>(&o->data) : nullptr;
}
Brush* find_brush(std::uintptr_t id) {
    Object* o = object_by_id(id);
    return o ? std::get_if<Brush>(&o->data) : nullptr;
}

// Sets the last error on failure, so callers only have to return their own failure value.
Dc* find_dc(HDC handle) {
    Table& t = table();
    auto it = t.dcs.find(id_of(handle));
    if (it == t.dcs.end()) {
        SetLastError(handle == nullptr ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return it->second.get();
}

HGDIOBJ add_object(Object object) {
    std::uintptr_t id = new_id();
    table().objects.emplace(id, std::make_unique<Object>(std::move(object)));
    return handle_of<HGDIOBJ>(id);
}

Bitmap* target_of(const Dc& dc) {
    return dc.bitmap ? find_bitmap(dc.bitmap) : nullptr;
}

// The visible part of the target, computed afresh on each call because the bitmap or clip may have
// changed. A 100 x 50 bitmap with a clip of (90, 40, 200, 200) gives (90, 40, 100, 50).
RECT clip_box(const Dc& dc) {
    RECT r{0, 0, 0, 0};
    if (const Bitmap* b = target_of(dc)) r = RECT{0, 0, b->width, b->height};
    if (dc.clip) {
        r.left = std::max(r.left, dc.clip->left);
        r.top = std::max(r.top, dc.clip->top);
        r.right = std::min(r.right, dc.clip->right);
        r.bottom = std::min(r.bottom, dc.clip->bottom);
    }
    // Every empty result becomes the same zero rectangle, so callers may test just one direction.
    if (r.right <= r.left || r.bottom <= r.top) r = RECT{0, 0, 0, 0};
    return r;
}

} // namespace gdi::detail

using namespace gdi::detail;

// ---- Contexts ------------------------------------------------------------------------------

HDC CreateCompatibleDC(HDC hdc) {
    // The given context is only checked for validity; nothing is taken from it. Null is allowed.
    if (hdc != nullptr && find_dc(hdc) == nullptr) return nullptr;
    return add_dc(new_dc(DcKind::memory));
}

HDC CreateDC(const char* driver, const char*, const char*, const void*) {
    if (driver == nullptr || std::strcmp(driver, "DISPLAY") != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return add_dc(new_dc(DcKind::display));
}

BOOL DeleteDC(HDC hdc) {
    Dc* dc = find_dc(hdc);
    if (dc == nullptr) return FALSE;
    // A window context belongs to the window side and ends through destroy_window_dc instead.
    if (dc->kind == DcKind::window) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    release_dc_record(id_of(hdc));
    return TRUE;
}

// Puts the object in the slot for its kind and returns what was there before. Both selection
// counts change along with the slot, since DeleteObject relies on them.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ handle) {
    Dc* dc = find_dc(hdc);
    if (dc == nullptr) return nullptr;
    Object* o = find_object(handle);
    if (o == nullptr) return nullptr;
    std::uintptr_t id = id_of(handle);
    std::uintptr_t* slot = nullptr;
    switch (o->kind()) {
    case Kind::region: {
        // The rectangle is copied and no selection is counted, so the region can be deleted at
        // once without affecting the clip. The result is a region code cast to a handle, not an
        // earlier object.
        dc->clip = std::get<Region>(o->data).rect;
        RECT box = clip_box(*dc);
        return reinterpret_cast<HGDIOBJ>(
            static_cast<std::uintptr_t>(box.right > box.left ? SIMPLEREGION : NULLREGION));
    }
    case Kind::bitmap:
        // A bitmap lives in one context at a time; a window or display context has its own
        // surface.
        if (dc->kind != DcKind::memory || (!o->stock && o->selections > 0 && dc->bitmap != id)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        slot = &dc->bitmap;
        break;
    case Kind::pen:
        slot = &dc->pen;
        break;
    case Kind::brush:
        slot = &dc->brush;
        break;
    }
    std::uintptr_t previous = *slot;
    // Selecting the same object again leaves the counts alone.
    if (previous == id) return handle;
    add_selection(id);
    *slot = id;
    // The previous object may be a deleted one that waited for this; its handle is then dead,
    // but Win32 also hands it back.
    drop_selection(previous);
    return handle_of<HGDIOBJ>(previous);
}

// The handle returned may belong to an object already marked as deleted, which other calls then
// reject.
HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
    Dc* dc = find_dc(hdc);
    if (dc == nullptr) return nullptr;
    switch (type) {
    case OBJ_PEN:
        return handle_of<HGDIOBJ>(dc->pen);
    case OBJ_BRUSH:
        return handle_of<HGDIOBJ>(dc->brush);
    case OBJ_BITMAP:
        return handle_of<HGDIOBJ>(dc->bitmap);
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
}

BOOL DeleteObject(HGDIOBJ handle) {
    Object* o = find_object(handle);
    if (o == nullptr) return FALSE;
    // Deleting a stock object succeeds without doing anything, as other contexts share it.
    if (o->stock) return TRUE;
    if (o->selections > 0) {
        // A selected bitmap can't be deleted. A selected pen or brush is only marked: its handle
        // stops working now, and drop_selection frees it when the last context lets go.
        if (o->kind() == Kind::bitmap) {
            SetLastError(ERROR_BUSY);
            return FALSE;
        }
        o->deleted = true;
        return TRUE;
    }
    table().objects.erase(id_of(handle));
    return TRUE;
}

HGDIOBJ GetStockObject(int index) {
    std::uintptr_t id = stock_id(index);
    if (id == 0) SetLastError(ERROR_INVALID_PARAMETER);
    return handle_of<HGDIOBJ>(id);
}

namespace {

int bitmap_object(const Bitmap& b, int size, void* out) {
    BITMAP bm{};
    bm.bmWidth = b.width;
    bm.bmHeight = b.height;
    bm.bmWidthBytes = b.stride;
    bm.bmPlanes = 1;
    bm.bmBitsPixel = static_cast<WORD>(bits_of(b.format));
    // Points at the pixels inside the table's own bitmap, not at a copy, so it must not be used
    // after the bitmap is deleted.
    bm.bmBits = const_cast<std::uint8_t*>(b.bits.data());
    // The buffer size picks the answer: one large enough for a DIBSECTION gets the full
    // description, a smaller one just the BITMAP that begins it.
    if (size >= static_cast<int>(sizeof(DIBSECTION))) {
        DIBSECTION ds{};
        ds.dsBm = bm;
        ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
        ds.dsBmih.biWidth = b.width;
        // A negative height marks rows stored from the top down, as usual for this header.
        ds.dsBmih.biHeight = b.top_down ? -b.height : b.height;
        ds.dsBmih.biPlanes = 1;
        ds.dsBmih.biBitCount = bm.bmBitsPixel;
        ds.dsBmih.biCompression = b.format == PixelFormat::rgb565 ? BI_BITFIELDS : BI_RGB;
        ds.dsBmih.biSizeImage = static_cast<DWORD>(b.stride * b.height);
        ds.dsBmih.biClrUsed = static_cast<DWORD>(b.colours.size());
        if (b.format == PixelFormat::rgb565) {
            // The masks give the top five bits to red, the middle six to green and the low five to
            // blue.
            ds.dsBitfields[0] = 0xF800;
            ds.dsBitfields[1] = 0x07E0;
            ds.dsBitfields[2] = 0x001F;
        }
        std::memcpy(out, &ds, sizeof ds);
        return sizeof ds;
    }
    if (size < static_cast<int>(sizeof(BITMAP))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::memcpy(out, &bm, sizeof bm);
    return sizeof bm;
}

} // namespace

// Without a buffer it returns the size needed. For a bitmap that is the size of BITMAP, although a
// larger buffer can receive a DIBSECTION. Regions and buffers that are too small end in the error
// at the bottom.
int GetObject(HGDIOBJ handle, int size, void* out) {
    Object* o = find_object(handle);
    if (o == nullptr) return 0;
    int needed = 0;
    switch (o->kind()) {
    case Kind::bitmap:
        needed = sizeof(BITMAP);
        if (out == nullptr) return needed;
        return bitmap_object(std::get<Bitmap>(o->data), size, out);
    case Kind::pen: {
        needed = sizeof(LOGPEN);
        if (out == nullptr) return needed;
        const Pen& p = std::get<Pen>(o->data);
        LOGPEN lp{static_cast<UINT>(p.style), POINT{p.width, 0}, p.colour};
        if (size < needed) break;
        std::memcpy(out, &lp, sizeof lp);
        return needed;
    }
    case Kind::brush: {
        needed = sizeof(LOGBRUSH);
        if (out == nullptr) return needed;
        const Brush& b = std::get<Brush>(o->data);
        LOGBRUSH lb{b.style, b.colour, 0};
        if (size < needed) break;
        std::memcpy(out, &lb, sizeof lb);
        return needed;
    }
    case Kind::region:
        break;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}

DWORD GetObjectType(HGDIOBJ handle) {
    // The map is checked first so that an ordinary object handle doesn't make find_dc set an
    // error. Window and display contexts both report OBJ_DC.
    if (Dc* dc = table().dcs.count(id_of(handle)) ? find_dc(static_cast<HDC>(handle)) : nullptr)
        return dc->kind == DcKind::memory ? OBJ_MEMDC : OBJ_DC;
    Object* o = find_object(handle);
    if (o == nullptr) return 0;
    switch (o->kind()) {
    case Kind::bitmap:
        return OBJ_BITMAP;
    case Kind::pen:
        return OBJ_PEN;
    case Kind::brush:
        return OBJ_BRUSH;
    case Kind::region:
        return OBJ_REGION;
    }
    return 0;
}

int GetDeviceCaps(HDC hdc, int index) {
    // The context only has to exist; the answers describe the shared display settings, not its
    // bitmap.
    if (find_dc(hdc) == nullptr) return 0;
    const gdi::DisplayCaps& c = table().caps;
    switch (index) {
    case TECHNOLOGY:
        return DT_RASDISPLAY;
    case HORZSIZE:
        // Pixels to millimetres at 25.4 per inch, in integers with the fraction dropped: 1920
        // pixels at 96 dpi give 487680 / 960 = 508.
        return c.width * 254 / (c.dpi * 10);
    case VERTSIZE:
        return c.height * 254 / (c.dpi * 10);
    case HORZRES:
        return c.width;
    case VERTRES:
        return c.height;
    case BITSPIXEL:
        return c.bits_per_pixel;
    case PLANES:
        return 1;
    case NUMCOLORS:
        // Up to 8 bits the count is a power of two, so 8 bits give 256; deeper displays report -1.
        return c.bits_per_pixel <= 8 ? 1 << c.bits_per_pixel : -1;
    case RASTERCAPS:
        return c.raster_caps;
    case LOGPIXELSX:
    case LOGPIXELSY:
        return c.dpi;
    case SIZEPALETTE:
        return c.bits_per_pixel <= 8 ? 1 << c.bits_per_pixel : 0;
    case COLORRES:
        return c.bits_per_pixel <= 8 ? 18 : 24;
    default:
        break;
    }
    return 0;
}

// The colour is kept as given, and the previous one is returned.
COLORREF SetBkColor(HDC hdc, COLORREF colour) {
    Dc* dc = find_dc(hdc);
    if (dc == nullptr) return CLR_INVALID;
    return std::exchange(dc->bk_colour, colour);
}
COLORREF GetBkColor(HDC hdc) {
    Dc* dc = find_dc(hdc);
    return dc ? dc->bk_colour : CLR_INVALID;
}
COLORREF SetTextColor(HDC hdc, COLORREF colour) {
    Dc* dc = find_dc(hdc);
    if (dc == nullptr) return CLR_INVALID;
    return std::exchange(dc->text_colour, colour);
}
COLORREF GetTextColor(HDC hdc) {
    Dc* dc = find_dc(hdc);
    return dc ? dc->text_colour : CLR_INVALID;
}
int SetBkMode(HDC hdc, int mode) {
    Dc* dc = find_dc(hdc);
    // 0 can signal failure because it is neither of the two modes.
    if (dc == nullptr) return 0;
    if (mode != OPAQUE && mode != TRANSPARENT) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return std::exchange(dc->bk_mode, mode);
}
int GetBkMode(HDC hdc) {
    Dc* dc = find_dc(hdc);
    return dc ? dc->bk_mode : 0;
}
BOOL GdiFlush() {
    return TRUE;
}

// ---- Clipping ------------------------------------------------------------------------------

namespace {
int region_code(const Dc& dc) {
    RECT box = clip_box(dc);
    return box.right > box.left ? SIMPLEREGION : NULLREGION;
}
} // namespace

// The clip can only shrink here. It is not limited to the bitmap, since clip_box does that on each
// use.
int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
    Dc* dc = find_dc(hdc);
    if (dc == nullptr) return RGN_ERROR;
    RECT r{left, top, right, bottom};
    if (dc->clip) {
        r.left = std::max(r.left, dc->clip->left);
        r.top = std::max(r.top, dc->clip->top);
        r.right = std::min(r.right, dc->clip->right);
        r.bottom = std::min(r.bottom, dc->clip->bottom);
    }
    // Rectangles that don't overlap would leave right before left. Right is pulled back to left,
    // so 50 to 40 becomes an empty 50 to 50 and stays empty in later intersections.
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    dc->clip = r;
    return region_code(*dc);
}

int SelectClipRgn(HDC hdc, HRGN region) {
    Dc* dc = find_dc(hdc);
    if (dc == nullptr) return RGN_ERROR;
    // Null removes the clip, so the whole surface can be painted again.
    if (region == nullptr) {
        dc->clip.reset();
        return SIMPLEREGION;
    }
    Object* o = find_object(region);
    if (o == nullptr || o->kind() != Kind::region) {
        SetLastError(ERROR_INVALID_HANDLE);
        return RGN_ERROR;
    }
    // Replaces the clip instead of intersecting with it, and copies the rectangle, so the region
    // stays the caller's to delete.
    dc->clip = std::get<Region>(o->data).rect;
    return region_code(*dc);
}

int GetClipBox(HDC hdc, RECT* rect) {
    Dc* dc = find_dc(hdc);
    if (dc == nullptr || rect == nullptr) {
        if (dc) SetLastError(ERROR_INVALID_PARAMETER);
        return RGN_ERROR;
    }
    // A display context has no bitmap, so clip_box would call it empty; the display size stands in
    // for it.
    if (dc->kind == DcKind::display && !dc->clip) {
        *rect = RECT{0, 0, table().caps.width, table().caps.height};
        return SIMPLEREGION;
    }
    *rect = clip_box(*dc);
    return region_code(*dc);
}

BOOL RectVisible(HDC hdc, const RECT* rect) {
    RECT box;
    if (rect == nullptr || GetClipBox(hdc, &box) == RGN_ERROR) return FALSE;
    // Touching edges don't count as overlap: with a box ending at 100, a rectangle starting at 100
    // isn't visible.
    return std::max(box.left, rect->left) < std::min(box.right, rect->right) &&
           std::max(box.top, rect->top) < std::min(box.bottom, rect->bottom);
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    Object o;
    // Corners may come in either order; they are sorted here, unlike in IntersectClipRect, where
    // reversed edges make the clip empty.
    o.data = Region{RECT{std::min(left, right), std::min(top, bottom), std::max(left, right),
                         std::max(top, bottom)}};
    return static_cast<HRGN>(add_object(std::move(o)));
}

// ---- Window contexts and our helpers -------------------------------------------------------

namespace gdi {

void set_display_caps(const DisplayCaps& caps) {
    table().caps = caps;
}
// Refers to the live settings, so a later set_display_caps shows through a reference kept from
// here.
const DisplayCaps& display_caps() {
    return table().caps;
}

// Only the pointer is stored, so the provider must outlive its use here. Passing null makes the
// calls that depend on it fail with an error.
void set_window_dc_provider(const WindowDcProvider* provider) {
    table().provider = provider;
}

BOOL erase_and_repaint_window(HWND window) {
    const WindowDcProvider* p = table().provider;
    if (p == nullptr || p->erase_and_repaint == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return p->erase_and_repaint(window);
}

HDC create_window_dc(HWND window, HBITMAP surface) {
    Object* o = find_object(surface);
    if (o == nullptr) return nullptr;
    // The surface must be a bitmap that no context holds, as two contexts may not share one.
    if (o->kind() != Kind::bitmap || o->stock || o->selections > 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto dc = new_dc(DcKind::window);
    dc->window = window;
    // Set before add_dc so that the surface is counted as selected. From then on DeleteObject
    // refuses it and other contexts can't select it.
    dc->bitmap = id_of(surface);
    return add_dc(std::move(dc));
}

// Swaps the surface under a living window context. The handle, pen, brush, colours and clip stay
// as they are, and the old surface becomes free to delete.
BOOL set_window_dc_surface(HDC hdc, HBITMAP surface) {
    Dc* dc = find_dc(hdc);
    if (dc == nullptr) return FALSE;
    Object* o = find_object(surface);
    if (o == nullptr) return FALSE;
    if (dc->kind != DcKind::window || o->kind() != Kind::bitmap || o->stock ||
        (o->selections > 0 && dc->bitmap != id_of(surface))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (dc->bitmap == id_of(surface)) return TRUE;
    add_selection(id_of(surface));
    drop_selection(std::exchange(dc->bitmap, id_of(surface)));
    return TRUE;
}

BOOL destroy_window_dc(HDC hdc) {
    Dc* dc = find_dc(hdc);
    if (dc == nullptr) return FALSE;
    if (dc->kind != DcKind::window) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Only the selection of the surface is dropped; the bitmap itself remains in the table.
    release_dc_record(id_of(hdc));
    return TRUE;
}

HBITMAP selected_bitmap(HDC hdc) {
    Dc* dc = find_dc(hdc);
    return dc ? handle_of<HBITMAP>(dc->bitmap) : nullptr;
}

// Stock objects are left out because they appear on first use and stay. Objects marked as deleted
// but still selected do count.
int live_object_count() {
    int n = 0;
    for (const auto& [id, o] : table().objects)
        if (!o->stock) ++n;
    return n;
}

int live_dc_count() {
    return static_cast<int>(table().dcs.size());
}

} // namespace gdi

// Window contexts come from the provider, which decides whether to make or reuse one. Without it
// no window can be served.
HDC GetDC(HWND window) {
    const gdi::WindowDcProvider* p = table().provider;
    if (p == nullptr || p->get_dc == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return p->get_dc(window);
}

int ReleaseDC(HWND window, HDC dc) {
    const gdi::WindowDcProvider* p = table().provider;
    if (p == nullptr || p->release_dc == nullptr) {
        SetLastError(ERROR_DC_NOT_FOUND);
        return 0;
    }
    return p->release_dc(window, dc);
}

// Reads the table directly instead of through find_dc, so an unknown handle gives null without
// touching the last error.
HWND WindowFromDC(HDC hdc) {
    auto it = table().dcs.find(id_of(hdc));
    return it == table().dcs.end() ? nullptr : it->second->window;
}
