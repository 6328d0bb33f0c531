// SPDX-License-Identifier: MIT
// Handles: selection, deletion and their failure results; contexts; the window seam.
#include "canvas.h"
#include "platform/gdi/window_dc.h"

#include <gtest/gtest.h>

using namespace gdi_test;

namespace {

// SelectObject returns what it replaces, so each step checks the one before it. The live object
// count taken first must be reached again at the end, which shows that nothing created here is
// left behind.
TEST(Objects, SelectHandsBackThePreviousObject) {
    int objects = gdi::live_object_count();
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    BITMAPINFO info = dib_info(16, 4, 4, {});
    HBITMAP a = CreateDIBSection(dc, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
    HBITMAP b = CreateDIBSection(dc, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
    // A new memory context already holds a stock bitmap. It has to be put back before a and b can
    // be deleted.
    HGDIOBJ stock = SelectObject(dc, a);
    ASSERT_NE(stock, nullptr);
    EXPECT_EQ(GetObjectType(stock), OBJ_BITMAP);
    EXPECT_EQ(SelectObject(dc, b), a);
    EXPECT_EQ(SelectObject(dc, stock), b);
    EXPECT_EQ(gdi::selected_bitmap(dc), stock);

    HPEN pen = CreatePen(PS_SOLID, 2, red);
    HGDIOBJ black_pen = SelectObject(dc, pen);
    EXPECT_EQ(black_pen, GetStockObject(BLACK_PEN));
    EXPECT_EQ(SelectObject(dc, black_pen), pen);
    HBRUSH brush = CreateSolidBrush(blue);
    EXPECT_EQ(SelectObject(dc, brush), GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), brush);
    SelectObject(dc, GetStockObject(WHITE_BRUSH));

    // The casts give the braced list one element type, as bitmap, pen and brush handles differ.
    for (HGDIOBJ o : {static_cast<HGDIOBJ>(a), static_cast<HGDIOBJ>(b), static_cast<HGDIOBJ>(pen),
                      static_cast<HGDIOBJ>(brush)})
        EXPECT_TRUE(DeleteObject(o));
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_EQ(gdi::live_object_count(), objects);
}

// The bitmap stays selected in dc through the first half, so deleting it or selecting it elsewhere
// must fail. Once it is deselected, the same handle is deleted and then tried again as a dead one.
TEST(Objects, FailureResults) {
    HDC dc = CreateCompatibleDC(nullptr);
    HDC other = CreateCompatibleDC(dc);
    BITMAPINFO info = dib_info(1, 8, 8, {black, white});
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);

    struct Case {
        const char* what;
        HGDIOBJ handle;
        DWORD error;
    } cases[] = {
        {"null handle", nullptr, ERROR_INVALID_PARAMETER},
        {"a bitmap still selected", bitmap, ERROR_BUSY},
        {"not a handle", reinterpret_cast<HGDIOBJ>(std::uintptr_t{0x1234}), ERROR_INVALID_HANDLE},
    };
    for (const Case& c : cases) {
        // Cleared first, so that an error left by an earlier call cannot pass for this one.
        SetLastError(0);
        EXPECT_FALSE(DeleteObject(c.handle)) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }

    // A bitmap lives in one context at a time.
    SetLastError(0);
    EXPECT_EQ(SelectObject(other, bitmap), nullptr);
    EXPECT_NE(GetLastError(), 0u);
    EXPECT_EQ(SelectObject(nullptr, bitmap), nullptr);
    EXPECT_EQ(SelectObject(dc, nullptr), nullptr);

    // Getting bitmap back shows that the refused calls above left dc's selection alone.
    EXPECT_EQ(SelectObject(dc, old), bitmap);
    EXPECT_TRUE(DeleteObject(bitmap));
    // A deleted handle is dead for every call.
    SetLastError(0);
    EXPECT_FALSE(DeleteObject(bitmap));
    // The same call gave ERROR_BUSY while the bitmap was selected; now the handle itself is
    // unknown.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(SelectObject(dc, bitmap), nullptr);
    EXPECT_EQ(GetObject(bitmap, sizeof(BITMAP), &info), 0);

    // Stock objects survive deletion.
    EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_BRUSH)));
    EXPECT_NE(SelectObject(dc, GetStockObject(BLACK_BRUSH)), nullptr);

    EXPECT_TRUE(DeleteDC(other));
    EXPECT_FALSE(DeleteDC(other));
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_EQ(SelectObject(dc, GetStockObject(BLACK_PEN)), nullptr);
    EXPECT_EQ(CreateDC("PRINTER", nullptr, nullptr, nullptr), nullptr);
}

// Pens and brushes recreated while selected (colour changes) must not fail, and the context
// keeps drawing with the old one until something else is selected.
TEST(Objects, PenDeletedWhileSelectedGoesWhenDeselected) {
    Canvas c(32, 4, 4);
    c.fill(white);
    // Counted after the canvas exists, so only the pen can change the number.
    int before = gdi::live_object_count();
    HPEN pen = CreatePen(PS_SOLID, 1, red);
    HGDIOBJ old = SelectObject(c.dc, pen);
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_EQ(SelectObject(c.dc, pen), nullptr); // dead for new selections
    MoveToEx(c.dc, 0, 0, nullptr);
    LineTo(c.dc, 3, 0);
    EXPECT_EQ(c.pixel(1, 0), red);
    // The deleted pen still counts as live while the context holds it; selecting the old pen below
    // lets it go.
    EXPECT_EQ(gdi::live_object_count(), before + 1);
    SelectObject(c.dc, old);
    EXPECT_EQ(gdi::live_object_count(), before);
}

TEST(Objects, BitmapDescriptions) {
    BITMAPINFO info = dib_info(16, 5, -3, {});
    void* bits = nullptr;
    HBITMAP h = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(h, nullptr);
    BITMAP bm;
    ASSERT_EQ(GetObject(h, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 5);
    EXPECT_EQ(bm.bmHeight, 3);
    // Rows are padded to four bytes: 5 pixels of 16 bits take 10 bytes, rounded up to 12.
    EXPECT_EQ(bm.bmWidthBytes, 12);
    EXPECT_EQ(bm.bmBitsPixel, 16);
    EXPECT_EQ(bm.bmBits, bits);
    DIBSECTION ds;
    ASSERT_EQ(GetObject(h, sizeof ds, &ds), static_cast<int>(sizeof ds));
    // BITMAP reports the height without its sign, while the DIB section header keeps -3, the mark
    // of top-down rows.
    EXPECT_EQ(ds.dsBmih.biHeight, -3);
    DeleteObject(h);

    HPEN pen = CreatePen(PS_SOLID, 0, red);
    LOGPEN lp;
    ASSERT_EQ(GetObject(pen, sizeof lp, &lp), static_cast<int>(sizeof lp));
    // A pen created with width 0 is described as one pixel wide.
    EXPECT_EQ(lp.lopnWidth.x, 1);
    EXPECT_EQ(lp.lopnColor, red);
    DeleteObject(pen);

    // A compatible bitmap takes the format of the context's bitmap.
    Canvas page(1, 8, 8, {red, blue});
    HBITMAP same = CreateCompatibleBitmap(page.dc, 3, 3);
    ASSERT_EQ(GetObject(same, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmBitsPixel, 1);
    // Red is entry 0 of the page's colour table, so the new bitmap has taken over the colours as
    // well as the depth.
    EXPECT_EQ(gdi::bitmap_pixel(same, 0, 0), red);
    // Columns run from 0 to 2, so x = 3 is just outside.
    EXPECT_EQ(gdi::bitmap_pixel(same, 3, 0), CLR_INVALID);
    DeleteObject(same);
}

TEST(Objects, DeviceCapsDescribeTheDisplay) {
    // The display description is shared by the whole process, so it is saved here and restored at
    // the end for the other tests.
    gdi::DisplayCaps saved = gdi::display_caps();
    gdi::DisplayCaps caps;
    caps.width = 640;
    caps.height = 480;
    caps.bits_per_pixel = 16;
    gdi::set_display_caps(caps);
    HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    HDC mem = CreateCompatibleDC(screen);
    // The memory context made from the screen must report the same display values.
    for (HDC dc : {screen, mem}) {
        EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 640);
        EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 480);
        EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 16);
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
        EXPECT_TRUE(GetDeviceCaps(dc, RASTERCAPS) & RC_BITBLT);
    }
    // Drawing on the screen context is harmless.
    EXPECT_TRUE(PatBlt(screen, 0, 0, 10, 10, BLACKNESS));
    DeleteDC(mem);
    DeleteDC(screen);
    gdi::set_display_caps(saved);
}

// The window layer's seam: without a provider nothing answers; with one, window contexts
// draw on the surface the window layer owns.
struct FakeWindows {
    // The provider is made of plain functions without a context argument, so their state has to be
    // static.
    static inline HDC dc = nullptr;
    static inline int erased = 0;
    static HDC get(HWND) { return dc; }
    static int release(HWND, HDC d) { return d == dc ? 1 : 0; }
    static BOOL erase(HWND) {
        ++erased;
        return TRUE;
    }
};

// Follows a window context through its life: no provider, provider installed, drawing, release, a
// new surface, destruction. The test owns both surfaces throughout and deletes each one once the
// context has stopped using it.
TEST(Objects, WindowContexts) {
    // Only an identifying value: the FakeWindows functions ignore which window they are given.
    HWND window = reinterpret_cast<HWND>(std::uintptr_t{0x42});
    SetLastError(0);
    EXPECT_EQ(GetDC(window), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_FALSE(gdi::erase_and_repaint_window(window));

    BITMAPINFO info = dib_info(32, 6, -4, {});
    HBITMAP surface = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
    FakeWindows::dc = gdi::create_window_dc(window, surface);
    ASSERT_NE(FakeWindows::dc, nullptr);
    gdi::WindowDcProvider provider{FakeWindows::get, FakeWindows::release, FakeWindows::erase};
    gdi::set_window_dc_provider(&provider);

    HDC dc = GetDC(window);
    EXPECT_EQ(dc, FakeWindows::dc);
    EXPECT_EQ(WindowFromDC(dc), window);
    EXPECT_TRUE(PatBlt(dc, 0, 0, 6, 4, WHITENESS));
    EXPECT_EQ(gdi::bitmap_pixel(surface, 5, 3), white);
    // Its surface cannot be swapped by SelectObject, nor deleted while in use.
    BITMAPINFO small = dib_info(32, 2, 2, {});
    HBITMAP other = CreateDIBSection(nullptr, &small, DIB_RGB_COLORS, nullptr, nullptr, 0);
    EXPECT_EQ(SelectObject(dc, other), nullptr);
    EXPECT_FALSE(DeleteObject(surface));
    // DeleteDC refuses window contexts; destroy_window_dc below is what ends them.
    EXPECT_FALSE(DeleteDC(dc));
    // The 1 comes from FakeWindows::release. Releasing does not destroy the context, which is used
    // again below.
    EXPECT_EQ(ReleaseDC(window, dc), 1);
    EXPECT_TRUE(gdi::erase_and_repaint_window(window));
    // Still 1, as the call made before the provider was installed never reached erase.
    EXPECT_EQ(FakeWindows::erased, 1);

    // After a resize the window layer points the context at a new surface.
    EXPECT_TRUE(gdi::set_window_dc_surface(dc, other));
    // The deletion refused above succeeds now that the context draws on other.
    EXPECT_TRUE(DeleteObject(surface));
    RECT box;
    GetClipBox(dc, &box);
    // The clip box follows the new surface, 2 pixels wide instead of 6.
    EXPECT_EQ(box.right, 2);
    EXPECT_TRUE(gdi::destroy_window_dc(dc));
    EXPECT_TRUE(DeleteObject(other));
    gdi::set_window_dc_provider(nullptr);
    EXPECT_EQ(GetDC(window), nullptr);
}

// Right and bottom edges lie outside a rectangle: x = 9 is in a, x = 10 is not. An intersection
// takes the larger left and top and the smaller right and bottom, here 5 and 10.
TEST(Objects, RectangleHelpers) {
    RECT a{0, 0, 10, 10}, b{5, 5, 20, 20}, out;
    EXPECT_TRUE(IntersectRect(&out, &a, &b));
    RECT want{5, 5, 10, 10};
    EXPECT_TRUE(EqualRect(&out, &want));
    RECT far{30, 30, 40, 40};
    EXPECT_FALSE(IntersectRect(&out, &a, &far));
    // Without an overlap the output is still written, as an empty rectangle.
    EXPECT_TRUE(IsRectEmpty(&out));
    // The union is the bounding box, so it also covers the gap between the two.
    EXPECT_TRUE(UnionRect(&out, &a, &far));
    RECT all{0, 0, 40, 40};
    EXPECT_TRUE(EqualRect(&out, &all));
    EXPECT_TRUE(PtInRect(&a, POINT{9, 9}));
    EXPECT_FALSE(PtInRect(&a, POINT{10, 9}));
}

} // namespace
