// SPDX-License-Identifier: MIT
#include "viewer/ui/winmain.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/runtime/exit.h"
#include "platform/runtime/files.h"
#include "platform/win/controls.h"
#include "viewer/config/config_file.h"
#include "viewer/config/options.h"
#include "viewer/core/draw_window.h"
#include "viewer/core/dvi_file.h"
#include "viewer/core/font.h"
#include "viewer/core/font_generation.h"
#include "viewer/core/util/util.h"
#include "viewer/raster/draw.h"
#include "viewer/raster/geometry.h"
#include "viewer/resources/resources.h"
#include "viewer/resources/toolbar_strip.h"
#include "viewer/specials/color.h"
#include "viewer/specials/figures/figures.h"
#include "viewer/specials/postscript/postscript.h"
#include "viewer/ui/commands.h"
#include "viewer/ui/config_sheet.h"
#include "viewer/ui/cursor_pos.h"
#include "viewer/ui/dispatch.h"
#include "viewer/ui/figure_timer.h"
#include "viewer/ui/links_ui.h"
#include "viewer/ui/magnifier.h"
#include "viewer/ui/page_display.h"
#include "viewer/ui/source_sync.h"
#include "viewer/ui/status_bar.h"

HINSTANCE app_instance = nullptr;
HWND main_window = nullptr;
HWND toolbar_window = nullptr;
HWND client_window = nullptr;
HWND magnifier_window = nullptr;
bool startup_complete = false;
HWND previous_instance = nullptr;

namespace {

constexpr const char* main_class = "Ovelo";
constexpr const char* client_class = "ClientDrawClass";
constexpr const char* magnifier_class = "MagnifyGlass";
constexpr UINT toolbar_id = 113;
constexpr UINT status_id = 102;

char title[100] = "Ovelo";
RECT previous_rect{};
HANDLE instance_mutex = nullptr;
HDC client_dc = nullptr;
HDC magnifier_dc = nullptr;
HDC magnifier_mem_dc = nullptr;
HBITMAP toolbar_bitmap = nullptr;
HCURSOR wait_cursor = nullptr;
HCURSOR arrow_cursor = nullptr;
HCURSOR cross_cursor = nullptr;
int screen_width = 0;
int screen_height = 0;
// Off until the window has its place: the sizes it goes through while being built must not
// replace the geometry it is to be given.
bool tracking_geometry = false;
std::string temp_dir;

// The tool bar: image, command, kind, name (its tool tip and status text).
struct ToolButton {
    int image;
    int command;
    BYTE state;
    BYTE style;
    const char* name;
};
constexpr BYTE enabled = TBSTATE_ENABLED;
constexpr ToolButton tool_buttons[22] = {
    {0, 2004, enabled, TBSTYLE_BUTTON, "Open"},
    {1, 2006, enabled, TBSTYLE_BUTTON, "Print"},
    {0, 0, 0, TBSTYLE_SEP, nullptr},
    {2, 2020, enabled, TBSTYLE_BUTTON, "Zoom In"},
    {3, 2021, enabled, TBSTYLE_BUTTON, "Zoom Out"},
    {0, 0, 0, TBSTYLE_SEP, nullptr},
    {4, 2016, enabled, TBSTYLE_BUTTON, "Page -10"},
    {6, 2017, enabled, TBSTYLE_BUTTON, "Page -5"},
    {8, 2018, enabled, TBSTYLE_BUTTON, "Previous Page"},
    {11, 40040, enabled, TBSTYLE_BUTTON, "Redraw Page"},
    {9, 2015, enabled, TBSTYLE_BUTTON, "Next Page"},
    {7, 2014, enabled, TBSTYLE_BUTTON, "Page +5"},
    {5, 2013, enabled, TBSTYLE_BUTTON, "Page +10"},
    {0, 0, 0, TBSTYLE_SEP, nullptr},
    {13, 2010, enabled, TBSTYLE_BUTTON, "Goto Page"},
    {16, 40051, enabled | TBSTATE_HIDDEN, TBSTYLE_CHECK, nullptr},
    {0, 0, 0, TBSTYLE_SEP, nullptr},
    {10, 40039, enabled, TBSTYLE_BUTTON, "Toggle Grid"},
    {12, 2019, enabled | TBSTATE_HIDDEN, TBSTYLE_CHECK, "Toggle PS"},
    {15, 40050, enabled, TBSTYLE_CHECK, "Two pages mode"},
    {0, 0, 0, TBSTYLE_SEP, nullptr},
    {14, 40049, enabled | TBSTATE_HIDDEN, TBSTYLE_BUTTON, "URL Back"},
};

// --- Hooks the document core and the drawing code call ---------------------------------------

void status_hook(const char* text, int field) {
    set_status_text(text, field);
    // Loading may take seconds (fonts are generated on demand): show each text as it comes.
    if (status_window != nullptr) UpdateWindow(status_window);
}

void title_hook(const char* name) {
    set_file_title(name, true);
}

// The file was read again (or another one opened by path): new page size, new page count.
void reloaded_hook() {
    prepare_sync_soon();
    compute_shrunk_page_size();
    reconfig();
    show_page_field();
    if (client_window != nullptr) InvalidateRect(client_window, nullptr, TRUE);
}

bool choose_dvi_file(std::string& path) {
    static std::string last_directory;
    char file[1024] = "";
    OPENFILENAME ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = main_window;
    ofn.hInstance = app_instance;
    ofn.lpstrFilter = "Dvi Files\0*.dvi\0All Files\0*.*\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = last_directory.empty() ? nullptr : last_directory.c_str();
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    if (!GetOpenFileName(&ofn)) return false;
    path = file;
    last_directory = path.substr(0, ofn.nFileOffset > 0 ? ofn.nFileOffset - 1 : 0);
    return true;
}

void reset_view_hook() {
    scroll_x = scroll_y = 0;
    update_scroll_ranges();
}

void arrow_cursor_hook() {
    if (arrow_cursor != nullptr) SetCursor(arrow_cursor);
}

// While the fonts of a document are made: the progress in the message field, and the window
// kept alive (it paints, moves, and takes q and Escape; everything else waits, see
// generating_fonts()).

bool generation_hook(int done, int total) {
    char text[64];
    std::snprintf(text, sizeof text, "Generating fonts: %d of %d", done, total);
    set_status_text(text, STATUS_MESSAGE);
    // Shown by the loop below: UpdateWindow would hold back the user's keys (Escape) meanwhile.
    MSG m;
    while (!generation_escape && PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    bool stop = generation_escape;
    generation_escape = false; // taken: the next document starts afresh
    return !stop;
}

void install_hooks() {
    document_hooks.font_generation_progress = generation_hook;
    document_hooks.status_text = status_hook;
    document_hooks.set_file_title = title_hook;
    document_hooks.recent_files_changed = rebuild_recent_files_menu;
    document_hooks.document_reloaded = reloaded_hook;
    document_hooks.choose_dvi_file = choose_dvi_file;
    document_hooks.reset_view = reset_view_hook;
    document_hooks.figure_started = figure_started_hook;
    document_hooks.figure_finished = figure_finished_hook;
    document_hooks.file_being_rewritten = watch_rewritten_file;
    draw_hooks.update_scroll_ranges = update_scroll_ranges;
    draw_hooks.set_arrow_cursor = arrow_cursor_hook;
    set_string_resource_proc(resources::load_string_resource);
}

// --- Geometry ---------------------------------------------------------------------------------

void save_geometry() {
    if (!tracking_geometry || main_window == nullptr || IsIconic(main_window)) return;
    RECT r{};
    GetWindowRect(main_window, &r);
    int sw = screen_width > 0 ? screen_width : 1, sh = screen_height > 0 ? screen_height : 1;
    int x = (r.left > 0 ? r.left : 0) % sw;
    int y = (r.top > 0 ? r.top : 0) % sh;
    char text[64];
    std::snprintf(text, sizeof text, "%ux%u%+d%+d", static_cast<unsigned>(r.right - r.left),
                  static_cast<unsigned>(r.bottom - r.top), x, y);
    option_values.geometry = std::string(text);
}

// Places the main window by the geometry option, or beside a running viewer. True when a
// geometry string decided the place and size.
// A saved geometry may come from a larger screen, or from a window placed beside another
// viewer: fit it to this screen so that the tool bar and the status bar stay reachable.
void keep_on_screen(int& x, int& y, int& w, int& h) {
    if (screen_width <= 0 || screen_height <= 0) return;
    if (w > screen_width) w = screen_width;
    if (h > screen_height) h = screen_height;
    if (x + w > screen_width) x = screen_width - w;
    if (y + h > screen_height) y = screen_height - h;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
}

bool move_by_geometry() {
    RECT r{};
    GetWindowRect(main_window, &r);
    int w = r.right - r.left, h = r.bottom - r.top;
    bool ok;
    bool by_geometry = false;
    if (previous_instance == nullptr || option_values.singleInstance) {
        int gx = 0, gy = 0;
        int gw = 0, gh = 0;
        int flags = option_values.geometry
                        ? parse_geometry(option_values.geometry->c_str(), &gx, &gy, &gw, &gh)
                        : 0;
        if (flags != 0) {
            by_geometry = true;
            int x = r.left, y = r.top;
            if (flags & WidthValue) w = gw;
            if (flags & HeightValue) h = gh;
            // A negative offset (stored as given, e.g. -20) counts from the right or bottom edge.
            if (flags & XValue) x = (flags & XNegative) ? screen_width - w + gx : gx;
            if (flags & YValue) y = (flags & YNegative) ? screen_height - h + gy : gy;
            keep_on_screen(x, y, w, h);
            ok = MoveWindow(main_window, x, y, w, h, TRUE);
        } else {
            ok = MoveWindow(main_window, r.left, r.top, screen_height, screen_height, TRUE);
        }
    } else {
        int step = (previous_rect.left > screen_width / 3 || previous_rect.top > screen_height / 3)
                       ? 35
                       : 25;
        int x = previous_rect.left + step, y = previous_rect.top + step;
        int pw = previous_rect.right - previous_rect.left,
            ph = previous_rect.bottom - previous_rect.top;
        keep_on_screen(x, y, pw, ph);
        ok = MoveWindow(main_window, x, y, pw, ph, TRUE);
        by_geometry = true;
    }
    if (!ok) report_system_error("no Geometry/MoveWindow");
    return by_geometry;
}

// --- Main window messages ---------------------------------------------------------------------

LRESULT on_create(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}

LRESULT on_size(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (status_window != nullptr) SendMessage(status_window, message, wParam, lParam);
    if (toolbar_window != nullptr) SendMessage(toolbar_window, message, wParam, lParam);
    layout_status_bar(hwnd);
    if (wParam != SIZE_MINIMIZED) layout_client();
    save_geometry();
    return 0;
}

LRESULT on_move(HWND, UINT, WPARAM, LPARAM) {
    save_geometry();
    return 0;
}

// A tool-bar button under the pointer shows its name in the message field; leaving the
// buttons brings back what was there.
LRESULT on_notify(HWND, UINT, WPARAM, LPARAM lParam) {
    static std::string before_hover;
    static bool hovering = false;
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header == nullptr || header->code != TBN_HOTITEMCHANGE) return 0;
    const auto* hot = reinterpret_cast<const NMTBHOTITEM*>(lParam);
    char name[64] = "";
    if (hot->idNew != 0 &&
        SendMessage(toolbar_window, TB_GETBUTTONTEXT, static_cast<WPARAM>(hot->idNew),
                    reinterpret_cast<LPARAM>(name)) > 0) {
        if (!hovering) {
            char text[512] = "";
            SendMessage(status_window, SB_GETTEXT, STATUS_MESSAGE, reinterpret_cast<LPARAM>(text));
            before_hover = text;
            hovering = true;
        }
        set_status_text(name, STATUS_MESSAGE);
    } else if (hovering) {
        set_status_text(before_hover.c_str(), STATUS_MESSAGE);
        hovering = false;
    }
    return 0;
}

LRESULT on_destroy(HWND, UINT, WPARAM, LPARAM) {
    // Windows that outlive CleanUp (destroyed while the program ends) must not save the
    // emptied configuration over the real one: the recent files would be lost.
    if (startup_complete) save_configuration();
    PostQuitMessage(0);
    return 0;
}

// What was shown belongs to a file that no longer reads: show nothing of it until a reload
// succeeds (the paint tries again and reports why it cannot).
void clear_failed_page() {
    dvi_file.total_pages = 0;
    show_page_field();
    if (client_window != nullptr) InvalidateRect(client_window, nullptr, TRUE);
}

LRESULT on_activate(HWND, UINT, WPARAM wParam, LPARAM) {
    WORD state = LOWORD(wParam);
    if (generating_fonts()) return 0; // the document is being read
    if (debug_flags & DBG_EVENT)
        std::fprintf(stderr,
                     "Activate Draw: mag %s, set_home %s, init %scomplete, activated by %s\n",
                     "off", "off", startup_complete ? "" : "in",
                     state == WA_CLICKACTIVE ? "click" : "other than click");
    if (!startup_complete) return 0;
    if (state == WA_ACTIVE || state == WA_CLICKACTIVE) {
        // A drawing while inactive may already have reopened the file; do not open it twice.
        if (dvi_file.suspend_state == 1 && dvi_file.stream == nullptr) {
            dvi_file.stream = runtime::fopen_regular_file(dvi_file.suspend_path.c_str());
            if (dvi_file.stream != nullptr)
                std::fseek(dvi_file.stream, dvi_file.suspend_offset, SEEK_SET);
            dvi_file.suspend_state = 2;
        } else if (dvi_file.suspend_state == 1) {
            dvi_file.suspend_state = 2;
        }
        // After a failed reload the stream is closed but the name is still watched: the next
        // activation tries again, so a file TeX has finished writing shows. A file TeX is
        // still writing keeps what is shown until the watcher has its new version drawn.
        if (option_values.autoScan && !dvi_file.name.empty() &&
            !with_document_error_context([] { refresh_document(); }) && !dvi_file.rewrite_pending)
            clear_failed_page();
    } else if (dvi_file.stream != nullptr && dvi_file.suspend_state != 1) {
        const char* name = dvi_file.name.c_str();
        if (std::strncmp(name, "file:", 5) == 0) name += 5;
        // The full path as text, whether or not the file is still there (TeX may be rewriting
        // it): a file that went away is reported by the next drawing, not fatal here.
        std::string full = name;
        if (full.empty() || full[0] != '/') {
            char cwd[PATH_MAX];
            if (getcwd(cwd, sizeof cwd) == nullptr)
                report_system_error("CloseDviFile/GetFullPathName");
            full = std::string(cwd) + "/" + full;
        }
        if (full.size() > 512) report_system_error("CloseDviFile/GetFullPathName");
        dvi_file.suspend_path = full;
        dvi_file.suspend_state = 1;
        dvi_file.suspend_offset = std::ftell(dvi_file.stream);
        std::fclose(dvi_file.stream);
        dvi_file.stream = nullptr;
    }
    return 0;
}

LRESULT on_copydata(HWND hwnd, UINT, WPARAM, LPARAM lParam) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (data != nullptr &&
        (data->dwData == source_data_word || data->dwData == document_source_data_word))
        return on_source_copydata(*data);
    HandOver record{};
    if (data == nullptr || data->dwData != 0 ||
        !decode_hand_over(data->lpData, data->cbData, record))
        return FALSE;
    char previous[PATH_MAX];
    bool have_previous = getcwd(previous, sizeof previous) != nullptr;
    if (record.directory[0] != '\0' && chdir(record.directory) != 0) {
        MessageBox(hwnd, "Can't find file !", record.directory, MB_ICONSTOP);
        return TRUE;
    }
    char file[256];
    std::snprintf(file, sizeof file, "%s", record.file_name);
    append_dvi_extension(file, sizeof file);
    struct stat st {};
    if (stat(file, &st) != 0 || S_ISDIR(st.st_mode)) {
        MessageBox(hwnd, "Can't find file !", file, MB_ICONSTOP);
        if (have_previous && chdir(previous) != 0) std::perror("ovelo: chdir");
        return TRUE;
    }
    release_document();
    // A factor below 1 cannot be drawn at; such a record keeps the factor in force.
    if (record.shrink > 0) mane.shrink = record.shrink;
    current_page = record.page_index > 0 ? record.page_index : 0;
    // Another document: its view starts at the top, not where the last one was scrolled to.
    scroll_x = scroll_y = 0;
    with_document_error_context([&] { open_document_path(file); });
    // The factor came from the record, not through apply_shrink_factor: show and keep it.
    option_values.shrinkFactor = mane.shrink;
    char text[16];
    std::snprintf(text, sizeof text, "%2d", mane.shrink);
    set_status_text(text, STATUS_SHRINK);
    step_page(0);
    SetForegroundWindow(main_window);
    return TRUE;
}

constexpr MessageEntry main_entries[] = {
    {WM_CREATE, on_create},
    {WM_SIZE, on_size},
    {WM_MOVE, on_move},
    {WM_COMMAND, on_main_command},
    {WM_NOTIFY, on_notify},
    {WM_DESTROY, on_destroy},
    {WM_CHAR, HandleKey},
    {WM_KEYDOWN, on_main_keydown},
    {WM_ACTIVATE, on_activate},
    {WM_COPYDATA, on_copydata},
    {WM_SYSKEYDOWN, on_link_syskey},
};
constexpr DispatchTable main_table = make_table(main_entries, DEFAULT_WINDOW);

LRESULT on_magnifier_create(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}
constexpr MessageEntry magnifier_entries[] = {{WM_CREATE, on_magnifier_create},
                                              {WM_PAINT, on_magnifier_paint}};
constexpr DispatchTable magnifier_table = make_table(magnifier_entries, DEFAULT_WINDOW);

LRESULT magnifier_window_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return dispatch_message(magnifier_table, hwnd, message, wParam, lParam);
}

// --- Start-up steps ---------------------------------------------------------------------------

bool register_one(const char* name, WNDPROC proc, HCURSOR cursor, HBRUSH background) {
    WNDCLASS wc{};
    wc.lpfnWndProc = proc;
    wc.hInstance = app_instance;
    wc.hIcon = LoadIcon(app_instance, MAKEINTRESOURCE(resources::IDI_OVELO));
    wc.hCursor = cursor;
    wc.hbrBackground = background;
    wc.lpszMenuName = name == main_class ? "Ovelo" : nullptr;
    wc.lpszClassName = name;
    if (RegisterClass(&wc) == 0 && RegisterClass(&wc) == 0) report_system_error("RegisterClassEx");
    return true;
}

bool hand_over_to_previous() {
    instance_mutex = CreateMutex(nullptr, TRUE, "OveloMutex");
    if (instance_mutex == nullptr) report_system_error("WinMain/CreateMutex");
    if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
    if (previous_instance == nullptr) {
        MessageBox(nullptr, "Can't find the previous instance.", nullptr, MB_ICONSTOP);
        return true;
    }
    if (IsIconic(previous_instance)) ShowWindow(previous_instance, SW_RESTORE);
    if (!SetForegroundWindow(previous_instance)) report_system_error("WinMain/SetForegroundWindow");
    HandOver record{};
    if (getcwd(record.directory, sizeof record.directory) == nullptr) record.directory[0] = '\0';
    std::snprintf(record.file_name, sizeof record.file_name, "%s",
                  dvi_name ? dvi_name->c_str() : "");
    int index = 0;
    if (page_arg) index = (page_arg->empty() ? 1 : std::atoi(page_arg->c_str())) - 1;
    record.page_index = index;
    record.shrink = option_values.shrinkFactor;
    auto bytes = encode_hand_over(record);
    COPYDATASTRUCT data{0, static_cast<DWORD>(bytes.size()), bytes.data()};
    LRESULT taken = SendMessage(previous_instance, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    // The file first, then the place in it.
    if (taken && source_request) {
        std::vector<std::uint8_t> position = encode_source_position(*source_request);
        COPYDATASTRUCT place{source_data_word, static_cast<DWORD>(position.size()),
                             position.data()};
        SendMessage(previous_instance, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&place));
    }
    return true;
}

// A source position goes to the viewer that shows its document, -single or not: each running
// viewer is asked in turn, and the one that shows it takes it. True when one did.
bool hand_source_to_its_viewer() {
    if (!source_request || !dvi_name || dvi_name->empty()) return false;
    std::vector<char> name(dvi_name->begin(), dvi_name->end());
    name.resize(dvi_name->size() + 8, '\0');
    append_dvi_extension(name.data(), name.size());
    std::string dvi = name.data();
    if (dvi[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd) == nullptr) return false;
        dvi = std::string(cwd) + "/" + dvi;
    }
    std::vector<std::uint8_t> bytes = encode_document_source(dvi, *source_request);
    for (HWND viewer = FindWindowEx(nullptr, nullptr, main_class, nullptr); viewer != nullptr;
         viewer = FindWindowEx(nullptr, viewer, main_class, nullptr)) {
        COPYDATASTRUCT data{document_source_data_word, static_cast<DWORD>(bytes.size()),
                            bytes.data()};
        if (SendMessage(viewer, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data))) return true;
    }
    return false;
}

// Window classes and the single-instance hand-over; false when this start ends here.
bool register_classes() {
    previous_instance = FindWindow(main_class, nullptr);
    if (previous_instance != nullptr) GetWindowRect(previous_instance, &previous_rect);
    if (hand_source_to_its_viewer()) return false;
    if (option_values.singleInstance && hand_over_to_previous()) return false;
    register_one(main_class, main_window_proc, LoadCursor(nullptr, IDC_ARROW),
                 reinterpret_cast<HBRUSH>(static_cast<std::intptr_t>(COLOR_WINDOW + 1)));
    register_one(client_class, client_window_proc, nullptr,
                 static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
    register_one(magnifier_class, magnifier_window_proc, LoadCursor(nullptr, IDC_ARROW),
                 static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
    return true;
}

HBITMAP make_toolbar_bitmap() {
    const auto& strip = resources::toolbar_strip();
    int width = resources::toolbar_image_count * resources::toolbar_image_width;
    int height = resources::toolbar_image_height;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr) return nullptr;
    auto* pixels = static_cast<std::uint32_t*>(bits);
    for (std::size_t i = 0; i < strip.size(); ++i) {
        std::uint32_t c = strip[i]; // 0x00BBGGRR -> a DIB's 0x00RRGGBB
        pixels[i] = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
    }
    return bitmap;
}

// The display and the drawing targets of the client window.
bool prepare_display() {
    mane.window = client_window;
    target_window.window = client_window;
    client_dc = GetDC(client_window);
    int rastercaps = GetDeviceCaps(client_dc, RASTERCAPS);
    if ((rastercaps & RC_BITBLT) == 0) {
        MessageBox(nullptr, "Can't use the BitBlt() function\r\non your display. Exiting...",
                   nullptr, MB_ICONSTOP);
        runtime::exit_program(1);
    }
    off_screen_mode = option_values.inMemory;
    init_colors();
    init_drawing_surface();
    return true;
}

bool create_client_window() {
    client_window =
        CreateWindowEx(WS_EX_CLIENTEDGE, client_class, "",
                       WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL | WS_CLIPSIBLINGS, -100,
                       -100, 10, 10, main_window, nullptr, app_instance, nullptr);
    if (client_window == nullptr) report_system_error("CreateWindowEx");
    prepare_display();
    layout_client();
    update_scroll_ranges();
    SetCursor(arrow_cursor);
    ShowWindow(client_window, SW_SHOW);
    make_temporary_dir();
    return true;
}

bool create_windows(int show) {
    // The screen first: the geometry is kept relative to it from the first move on.
    HDC display = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    screen_width = GetDeviceCaps(display, HORZRES);
    screen_height = GetDeviceCaps(display, VERTRES);
    DeleteDC(display);
    set_ruler_unit();
    wait_cursor = LoadCursor(nullptr, IDC_WAIT);
    arrow_cursor = LoadCursor(nullptr, IDC_ARROW);
    cross_cursor = LoadCursor(nullptr, IDC_CROSS);

    // Resizable, unlike the device's fixed full-screen frame: a desktop window is expected to be.
    main_window = CreateWindow(
        main_class, title,
        WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME, CW_USEDEFAULT,
        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, app_instance, nullptr);
    if (main_window == nullptr) report_system_error("CreateWindow");
    document_hooks.owner = main_window;
    SetMenu(main_window, resources::create_ovelo_menu());
    rebuild_recent_files_menu();

    toolbar_bitmap = make_toolbar_bitmap();
    TBBUTTON buttons[22];
    for (int i = 0; i < 22; ++i)
        buttons[i] = TBBUTTON{tool_buttons[i].image,
                              tool_buttons[i].command,
                              tool_buttons[i].state,
                              tool_buttons[i].style,
                              0,
                              reinterpret_cast<INT_PTR>(tool_buttons[i].name)};
    toolbar_window = toolbar_bitmap == nullptr
                         ? nullptr
                         : CreateToolbarEx(main_window, WS_CHILD | WS_VISIBLE | TBSTYLE_TOOLTIPS,
                                           toolbar_id, resources::toolbar_image_count, nullptr,
                                           reinterpret_cast<UINT_PTR>(toolbar_bitmap), buttons, 22,
                                           0, 0, resources::toolbar_image_width,
                                           resources::toolbar_image_height, sizeof(TBBUTTON));
    if (toolbar_window == nullptr) return false;
    ShowWindow(toolbar_window, SW_SHOW);
    status_window =
        CreateStatusWindow(WS_CHILD | WS_VISIBLE | WS_BORDER, "Status", main_window, status_id);
    if (status_window == nullptr) return false;
    layout_status_bar(main_window);
    if (!create_client_window()) return false;
    magnifier_window = CreateWindow(magnifier_class, "", WS_POPUP | WS_DISABLED | WS_BORDER, 0, 0,
                                    50, 50, client_window, nullptr, app_instance, nullptr);
    if (magnifier_window == nullptr) report_system_error("CreateWindow/Magnify");
    magnifier_dc = GetDC(magnifier_window);
    if (magnifier_dc != nullptr) {
        SetBkMode(magnifier_dc, OPAQUE);
        SetBkColor(magnifier_dc, colour_state().back_pixel);
        if (off_screen_mode) magnifier_mem_dc = CreateCompatibleDC(magnifier_dc);
    }

    // A geometry string (given, or saved by the last session) places the window; without one
    // it takes the whole screen, as on the device.
    if (!move_by_geometry())
        SetWindowPos(main_window, HWND_TOP, 0, 0, screen_width, screen_height, SWP_NOZORDER);
    tracking_geometry = true;
    save_geometry();
    ShowWindow(main_window, show);
    UpdateWindow(main_window);
    return true;
}

// The file named on the command line, once the window shows (loading may generate fonts).
void open_first_document() {
    if (!dvi_name) return;
    HCURSOR before = SetCursor(wait_cursor);
    dvi_file.name = *dvi_name;
    set_directory_dvifile();
    open_document();
    if (page_arg) {
        int page = page_arg->empty() ? static_cast<int>(dvi_file.total_pages)
                                     : std::atoi(page_arg->c_str());
        current_page = page - 1;
        if (current_page < 0 || current_page >= static_cast<int>(dvi_file.total_pages))
            print_usage();
    }
    set_file_title(dvi_file.name.c_str(), true);
    int shrink = option_values.shrinkFactor > 0 ? option_values.shrinkFactor : fit_shrink_factor();
    reconfig();
    apply_shrink_factor(shrink);
    if (option_values.bookMode) set_book_mode(true);
    step_page(0);
    SetCursor(before != nullptr ? before : arrow_cursor);
}

} // namespace

LRESULT main_window_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return dispatch_message(main_table, hwnd, message, wParam, lParam);
}

std::array<std::uint8_t, hand_over_size> encode_hand_over(const HandOver& record) {
    std::array<std::uint8_t, hand_over_size> bytes{};
    std::memcpy(bytes.data(), record.directory, 256);
    std::memcpy(bytes.data() + 256, record.file_name, 256);
    bytes[255] = bytes[511] = 0;
    auto put = [&](std::size_t at, std::int32_t v) {
        auto u = static_cast<std::uint32_t>(v);
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<std::uint8_t>(u >> (8 * i));
    };
    put(512, record.page_index);
    put(516, record.shrink);
    return bytes;
}

bool decode_hand_over(const void* data, std::size_t size, HandOver& record) {
    if (data == nullptr || size != hand_over_size) return false;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::memcpy(record.directory, bytes, 256);
    std::memcpy(record.file_name, bytes + 256, 256);
    // Whatever the sender wrote, the texts end inside their fields.
    record.directory[255] = record.file_name[255] = '\0';
    auto get = [&](std::size_t at) {
        std::uint32_t u = 0;
        for (int i = 0; i < 4; ++i)
            u |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
        return static_cast<std::int32_t>(u);
    };
    record.page_index = get(512);
    record.shrink = get(516);
    return true;
}

bool with_document_error_context(const std::function<void()>& fn) {
    try {
        fn();
        return true;
    } catch (const DocumentError& error) {
        set_status_text(error.message.c_str(), STATUS_MESSAGE);
        if (dvi_file.stream != nullptr) {
            std::fclose(dvi_file.stream);
            dvi_file.stream = nullptr;
        }
        return false;
    }
}

const std::string& temporary_directory() {
    return temp_dir;
}

namespace {

// A viewer ended by a signal (the session closing, a kill from the shell) still removes its
// temporary directory. The handler may only use async-signal-safe calls, hence the copy.
char signal_temp_dir[PATH_MAX] = "";

void remove_and_reraise(int sig) {
    if (signal_temp_dir[0] != '\0') rmdir(signal_temp_dir);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void remove_on_signal(const std::string& dir) {
    if (dir.size() >= sizeof signal_temp_dir) return;
    std::memcpy(signal_temp_dir, dir.c_str(), dir.size() + 1);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction action {};
        action.sa_handler = remove_and_reraise;
        sigemptyset(&action.sa_mask);
        sigaction(sig, &action, nullptr);
    }
}

} // namespace

void make_temporary_dir() {
    if (!temp_dir.empty()) oops("make_temporary_dir called twice!\n");
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/ovelo-XXXXXX";
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    if (mkdtemp(path.data()) == nullptr) oops("Could not create temporary directory. Exiting.");
    temp_dir = path.data();
    remove_on_signal(temp_dir);
}

void remove_temporary_dir() {
    if (temp_dir.empty()) return;
    signal_temp_dir[0] = '\0';
    if (rmdir(temp_dir.c_str()) != 0 && errno != ENOENT) {
        char text[600];
        std::snprintf(text, sizeof text, "ovelo: Warning: Could not remove temporary directory %s",
                      temp_dir.c_str());
        std::perror(text);
    }
    temp_dir.clear();
}

void CleanUp() {
    startup_complete = false;
    if (dvi_file.stream != nullptr) {
        std::fclose(dvi_file.stream);
        dvi_file.stream = nullptr;
    }
    remove_temporary_dir();
    free_configuration();
    std::fflush(stdout);
    std::fflush(stderr);
    release_figures();
    release_postscript();
    release_colors();
    release_page_bitmap();
    if (magnifier_mem_dc != nullptr) {
        if (!DeleteDC(magnifier_mem_dc)) report_system_error("CleanUp/DeleteDC/magMemDC");
        magnifier_mem_dc = nullptr;
    }
    if (toolbar_bitmap != nullptr) {
        DeleteObject(toolbar_bitmap);
        toolbar_bitmap = nullptr;
    }
}

bool generation_escape = false;

void quit_at_once() {
    // No configuration save and no clean-up, as designed; only the empty temporary directory
    // and no font generation are left behind.
    stop_font_generation();
    remove_temporary_dir();
    runtime::set_cleanup(nullptr);
    runtime::exit_program(0);
}

bool start_up(HINSTANCE instance, int show) {
    app_instance = instance;
    install_hooks();
    runtime::set_cleanup(CleanUp);
    resources::register_dialogs();
    previous_instance = nullptr;
    previous_rect = RECT{};
    instance_mutex = nullptr;
    if (!register_classes()) {
        CleanUp();
        runtime::set_cleanup(nullptr);
        return false;
    }
    // What the windows and the view need is made afresh, so that a test can start the viewer
    // again in the same process.
    main_window = toolbar_window = client_window = magnifier_window = status_window = nullptr;
    client_dc = magnifier_dc = magnifier_mem_dc = nullptr;
    toolbar_bitmap = nullptr;
    tracking_geometry = false;
    startup_complete = false;
    scroll_x = scroll_y = 0;
    home_left = side_margin_pixels.value_or(0);
    home_top = top_margin_pixels.value_or(0);
    mane.shrink = option_values.shrinkFactor > 0 ? option_values.shrinkFactor : 1;
    if (!create_windows(show)) {
        CleanUp();
        runtime::set_cleanup(nullptr);
        return false;
    }
    open_first_document();
    if (source_request && !dvi_file.name.empty()) forward_search(*source_request);
    prepare_sync_soon();
    startup_complete = true;
    SetForegroundWindow(main_window);
    return true;
}

int message_loop() {
    MSG msg{};
    for (;;) {
        BOOL got = GetMessage(&msg, nullptr, 0, 0);
        if (got == 0) break;
        if (configuration_sheet != nullptr && IsDialogMessage(configuration_sheet, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    CleanUp();
    runtime::set_cleanup(nullptr);
    return static_cast<int>(msg.wParam);
}

int WinMain(HINSTANCE instance, HINSTANCE, int argc, char** argv, int show) {
    set_string_resource_proc(resources::load_string_resource);
    if (load_string(instance, resources::IDS_TITLE, title, sizeof title) == 0)
        MessageBox(nullptr, "LoadString", nullptr, MB_OK);
    parse_options(argc, argv);
    if (!start_up(instance, show)) return 0;
    return message_loop();
}
