// SPDX-License-Identifier: MIT
#include "viewer/ui/links_ui.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/runtime/process.h"
#include "platform/win/controls.h"
#include "viewer/config/options.h"
#include "viewer/core/draw_window.h"
#include "viewer/core/dvi_file.h"
#include "viewer/links/link_index.h"
#include "viewer/ui/commands.h"
#include "viewer/ui/page_display.h"
#include "viewer/ui/status_bar.h"
#include "viewer/ui/winmain.h"

namespace {

// Finds the link under the pointer, shows its target in the message line and follows it on a
// click. spot_at turns a client position into a page and link index; link_pointer_move keeps it in
// `hovered`, and a press kept in `pressed` counts as a click only when the release finds the same
// spot. follow_link either jumps within the document, pushing the place it left onto back_places,
// or passes a checked argument to xdg-open. url_back pops those places, and the toolbar button is
// shown or hidden again after each change to the list.
constexpr WORD url_back_id = 40049;

// What the pointer is over: the page and the link's index there (-1: none).
struct LinkSpot {
    int page = -1;
    int index = -1;
    bool operator==(const LinkSpot&) const = default;
};

LinkSpot hovered;
LinkSpot pressed;
// The message line before the pointer came over a link, given back when it leaves.
std::string message_before;

// Where a followed link left from.
struct Place {
    // url_back compares this with the open document, so a page number is not applied to another
    // file.
    std::string document;
    int page = 0;
    int scroll_x = 0, scroll_y = 0;
};
std::vector<Place> back_places;

// Gives the default spot, page -1, when no document is open, the point is off the paper or no link
// lies there.
LinkSpot spot_at(int x, int y) {
    if (dvi_file.name.empty() || dvi_file.total_pages == 0 || mane.shrink < 1) return {};
    POINT in{};
    int page = page_under(x, y, &in);
    // page_under names a page even for a point beside the paper, so the margins and the gap of a
    // spread have to be ruled out here.
    if (in.x < 0 || in.y < 0 || in.x >= dvi_file.shrunk_page_width ||
        in.y >= dvi_file.shrunk_page_height)
        return {};
    const links::PageLinks* page_links = links::page_links(page);
    if (page_links == nullptr) return {};
    const links::Link* link = links::link_at(page, links::page_from_view(in.x, mane.shrink),
                                             links::page_from_view(in.y, mane.shrink));
    if (link == nullptr) return {};
    // The index is a pointer difference, so link_at must return an element of this same list; its
    // third element gives 2.
    return LinkSpot{page, static_cast<int>(link - page_links->links.data())};
}

// Looks the link up afresh and checks the index against the list as it is now. The pointer belongs
// to the page's list, so copy the link before doing anything that may change that list.
const links::Link* link_of(const LinkSpot& spot) {
    if (spot.page < 0) return nullptr;
    const links::PageLinks* page_links = links::page_links(spot.page);
    if (page_links == nullptr || spot.index < 0 ||
        spot.index >= static_cast<int>(page_links->links.size()))
        return nullptr;
    return &page_links->links[static_cast<std::size_t>(spot.index)];
}

std::string message_line() {
    char text[512] = "";
    if (status_window != nullptr)
        SendMessage(status_window, SB_GETTEXT, STATUS_MESSAGE, reinterpret_cast<LPARAM>(text));
    return text;
}

std::string hover_text(const links::Link& link) {
    switch (link.kind) {
    case links::LinkKind::destination:
        return "Go to " + link.target;
    case links::LinkKind::url:
        return link.target;
    case links::LinkKind::file:
        return "Open " + link.target;
    }
    return {};
}

// TB_HIDEBUTTON takes TRUE to hide, hence TRUE for an empty list.
void show_back_button() {
    if (toolbar_window != nullptr)
        SendMessage(toolbar_window, TB_HIDEBUTTON, url_back_id,
                    MAKELONG(back_places.empty() ? TRUE : FALSE, 0));
}

// The position travels in the 16-bit high word of wParam, so it is clamped first: -12 becomes 0
// instead of wrapping to 65524. The window's scroll handlers then limit it to the real range, and
// a thumb request does not make on_client_vscroll turn the page.
void scroll_bar_to(UINT message, int position) {
    SendMessage(client_window, message,
                MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(std::clamp(position, 0, 65535))), 0);
}

// Shows page index `page` (its spread in book mode).
void turn_to(int page) {
    if (page == current_page) return;
    if (option_values.bookMode) {
        if (spread_first(page) == spread_first(current_page)) return;
        // Book mode turns a spread for a step of one.
        int d = spread_first(page) - spread_first(current_page);
        // Spreads start at 0, 1, 3, 5 and so on: from 3 to 5 d is 2 and the step 1, while from 0
        // to 1 d is already 1.
        step_page(d == 2 || d == -2 ? d / 2 : d);
        return;
    }
    step_page(page - current_page);
}

// The lookup comes first, so an unknown name leaves the page and the back list as they were.
void go_to_destination(const links::Link& link) {
    std::optional<links::Place> place = links::find_destination(link.target);
    if (!place) {
        std::string text = "No destination " + link.target + " in this document";
        set_status_text(text.c_str(), STATUS_MESSAGE);
        return;
    }
    // Saved before turn_to, which changes the current page.
    back_places.push_back(Place{dvi_file.name, current_page, scroll_x, scroll_y});
    show_back_button();
    turn_to(place->page);
    // Kept at 1 or more because the margin divides by it. That margin is six points: at 600 pixels
    // per inch and a shrink factor of 8, 6 / 72 * 600 / 8 is 6.25, so 6 pixels, with 2 as the
    // least.
    int s = std::max(1, mane.shrink);
    // The destination's top a little below the window's top, its left edge in view.
    int margin =
        std::max(2, static_cast<int>(std::lround(6.0 / 72 * option_values.pixelsPerInch / s)));
    // Asked only after the turn: page_origin treats a page outside the shown spread as the
    // spread's first.
    POINT origin = page_origin(place->page);
    // page_origin has the scroll position already subtracted; adding it back gives a position in
    // the view. With scroll_y 300 and no centring offset, a point 500 down the page gives 500 -
    // 300 + 300 = 500.
    int x = static_cast<int>(std::lround(links::view_from_page(place->x, s))) + origin.x + scroll_x;
    int y = static_cast<int>(std::lround(links::view_from_page(place->y, s))) + origin.y + scroll_y;
    RECT client{};
    GetClientRect(client_window, &client);
    scroll_bar_to(WM_VSCROLL, y - margin);
    if (x < scroll_x || x >= scroll_x + client.right) scroll_bar_to(WM_HSCROLL, x - margin);
    std::string text = "Page " + std::to_string(place->page + 1) + ": " + link.target;
    set_status_text(text.c_str(), STATUS_MESSAGE);
}

// Only the target's letters are folded, so `scheme` must be given in lower case. The colon must
// follow directly, which keeps "https:" from matching "http".
bool has_scheme(const std::string& target, const char* scheme) {
    std::size_t n = std::strlen(scheme);
    if (target.size() <= n || target[n] != ':') return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(target[i])) != scheme[i]) return false;
    return true;
}

// Decodes in one pass: "%20" becomes a space, "%2541" becomes "%41" and is not decoded again, and
// an incomplete or non-hex escape such as "%zz" stays as written.
std::string percent_decoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() &&
            std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The absolute path of an existing file the opener may be given, or empty with the reason.
std::string openable_file(std::string path, std::string& refusal) {
    // "manual.pdf#page=3" becomes "manual.pdf"; a target of only "#top" becomes empty and is
    // refused below.
    if (std::size_t hash = path.find('#'); hash != std::string::npos) path.resize(hash);
    if (path.empty()) {
        refusal = "No file named in the link";
        return {};
    }
    // A relative name is taken from the process's current directory. The result starts with a
    // slash, so the opener cannot read it as an option.
    if (path[0] != '/') {
        char here[PATH_MAX];
        if (getcwd(here, sizeof here) == nullptr) {
            refusal = "Cannot find " + path;
            return {};
        }
        path = std::string(here) + "/" + path;
    }
    struct stat st {};
    // stat follows symbolic links, so the tests apply to the file a link leads to; directories and
    // devices fail S_ISREG.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        refusal = "No such file: " + path;
        return {};
    }
    // The opener would start a program or a desktop entry: links only show documents.
    bool desktop_entry = path.size() >= 8 && path.compare(path.size() - 8, 8, ".desktop") == 0;
    // One execute bit is enough to refuse: mode 0644 passes, 0744 does not.
    if ((st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0 || desktop_entry) {
        refusal = "Not opened: " + path + " is a program";
        return {};
    }
    return path;
}

void open_outside(const links::Link& link) {
    std::string refusal;
    std::string argument = opener_argument(link, refusal);
    if (argument.empty()) {
        set_status_text(refusal.c_str(), STATUS_MESSAGE);
        return;
    }
    std::string opener = runtime::resolve_program("xdg-open");
    runtime::StartOptions options;
    // The viewer does not wait for the opener to end, so the window goes on answering.
    options.wait = false;
    if (opener.empty() || opener[0] != '/' ||
        runtime::start_program(opener, std::vector<std::string>{argument}, options) ==
            runtime::start_failed) {
        std::string text = "Cannot start xdg-open to open " + argument + ": " +
                           std::strerror(errno != 0 ? errno : ENOENT);
        set_status_text(text.c_str(), STATUS_MESSAGE);
        return;
    }
    std::string text = "Opening " + argument;
    set_status_text(text.c_str(), STATUS_MESSAGE);
}

} // namespace

std::string opener_argument(const links::Link& link, std::string& refusal) {
    const std::string& target = link.target;
    // Read as unsigned so that UTF-8 bytes from 0x80 up pass; as negative chars they would compare
    // below 0x20.
    for (unsigned char c : target)
        if (c < 0x20 || c == 0x7F) {
            refusal = "Not opened: the link holds control characters";
            return {};
        }
    if (link.kind == links::LinkKind::file) return openable_file(target, refusal);
    if (link.kind != links::LinkKind::url) {
        refusal = "Not a link to outside the document";
        return {};
    }
    // Something must follow the colon: "mailto:" alone falls through to the refusal at the end.
    for (const char* scheme : {"http", "https", "ftp", "mailto"})
        if (has_scheme(target, scheme) && target.size() > std::strlen(scheme) + 1) return target;
    if (has_scheme(target, "file")) {
        std::string rest = target.substr(5);
        // For "//localhost/tmp/a.pdf" the slash is at 11, the host is "localhost" and the rest
        // "/tmp/a.pdf". Three slashes give an empty host, which also means this machine.
        if (rest.rfind("//", 0) == 0) {
            std::size_t slash = rest.find('/', 2);
            std::string host = rest.substr(2, slash == std::string::npos ? slash : slash - 2);
            if (!host.empty() && host != "localhost") {
                refusal = "Not opened: " + target + " names another machine";
                return {};
            }
            rest = slash == std::string::npos ? std::string() : rest.substr(slash);
        }
        // Decoded only after the host is split off, so an encoded slash cannot move that boundary.
        return openable_file(percent_decoded(rest), refusal);
    }
    refusal =
        "Not opened: only http, https, ftp, mailto and file links are followed (" + target + ")";
    return {};
}

void paint_link_borders(HDC dc, const RECT& update) {
    if (dvi_file.name.empty() || dvi_file.total_pages == 0) return;
    int first = spread_first(current_page), pages = spread_pages();
    for (int k = 0; k < pages; ++k) {
        // Within the page: what a link covers beyond the paper is not drawn either.
        POINT o = page_origin(first + k);
        RECT page{o.x, o.y, o.x + dvi_file.shrunk_page_width, o.y + dvi_file.shrunk_page_height};
        RECT clip{};
        if (IntersectRect(&clip, &update, &page))
            links::draw_link_borders(dc, first + k, o.x, o.y, std::max(1, mane.shrink), clip);
    }
}

bool link_pointer_move(int x, int y) {
    LinkSpot now = spot_at(x, y);
    if (now == hovered) {
        if (now.page >= 0) SetCursor(LoadCursor(nullptr, IDC_HAND));
        return now.page >= 0;
    }
    // Saved only when coming from no link; going straight from one link to another would otherwise
    // save the first one's target as the message to restore.
    if (hovered.page < 0) message_before = message_line();
    hovered = now;
    if (const links::Link* link = link_of(now)) {
        SetCursor(LoadCursor(nullptr, IDC_HAND));
        set_status_text(hover_text(*link).c_str(), STATUS_MESSAGE);
        return true;
    }
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    set_status_text(message_before.c_str(), STATUS_MESSAGE);
    return false;
}

LRESULT on_link_pointer_left(HWND, UINT, WPARAM, LPARAM) {
    if (hovered.page < 0) return 0;
    // Cleared so that coming back to the same link counts as a new hover and shows its target
    // again.
    hovered = {};
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    set_status_text(message_before.c_str(), STATUS_MESSAGE);
    return 0;
}

bool link_button_down(int x, int y) {
    // An empty spot is stored too, which clears an earlier press whose release never arrived.
    pressed = spot_at(x, y);
    return pressed.page >= 0;
}

bool link_button_up(int x, int y) {
    if (pressed.page < 0) return false;
    LinkSpot was = pressed;
    pressed = {};
    // Let go elsewhere, the link is not followed, but the release is still reported as used
    // because the press was the link's.
    if (!(spot_at(x, y) == was)) return true;
    if (const links::Link* link = link_of(was)) {
        links::Link taken = *link; // following may read other pages
        // With no hover left, the next pointer move does not put message_before over the message
        // that following the link shows.
        hovered = {};
        SetCursor(LoadCursor(nullptr, IDC_ARROW));
        follow_link(taken);
    }
    return true;
}

void follow_link(const links::Link& link) {
    if (link.kind == links::LinkKind::destination)
        go_to_destination(link);
    else
        open_outside(link);
}

bool url_back() {
    // Drops newer entries of other documents until one of the open document is on top.
    while (!back_places.empty() && back_places.back().document != dvi_file.name)
        back_places.pop_back();
    if (back_places.empty()) {
        show_back_button();
        return false;
    }
    Place place = back_places.back();
    back_places.pop_back();
    show_back_button();
    // The document may have become shorter since: page index 9 in a document of 5 pages becomes 4.
    // The turn precedes the scrolling because positions are clamped to the view then shown.
    turn_to(std::min(place.page, static_cast<int>(dvi_file.total_pages) - 1));
    scroll_bar_to(WM_HSCROLL, place.scroll_x);
    scroll_bar_to(WM_VSCROLL, place.scroll_y);
    return true;
}

LRESULT on_link_syskey(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Other Alt combinations must reach DefWindowProc, or system keys such as Alt+F4 stop working.
    if (wParam != VK_LEFT) return DefWindowProc(hwnd, message, wParam, lParam);
    url_back_command();
    return 0;
}

void url_back_command() {
    if (!url_back()) set_status_text("No link to go back from", STATUS_MESSAGE);
}
