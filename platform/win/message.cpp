// SPDX-License-Identifier: MIT
// The message queue and the loop: posted messages before input, then WM_QUIT, WM_PAINT and
// WM_TIMER, as Win32 orders them; key state as of the message being handled.
#include "platform/win/backend.h"
#include "platform/win/model.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace win::detail {
namespace {

// lPrivate of input messages.
constexpr DWORD from_input = 0x80000000u;
// An input message carries its own character and modifiers in lPrivate: the character in the low
// 16 bits, these flags above it. has_char tells whether the low bits hold a character.
constexpr DWORD has_char = 0x00010000u;
constexpr DWORD mod_ctrl = 0x00020000u;
constexpr DWORD mod_shift = 0x00040000u;
constexpr DWORD mod_alt = 0x00080000u;

// due is on the steady clock, so setting the system time neither fires nor delays a timer. A null
// hwnd marks a timer that belongs to no window.
struct Timer {
    HWND hwnd;
    UINT_PTR id;
    UINT interval;
    TIMERPROC proc;
    std::chrono::steady_clock::time_point due;
};

// All state of the loop. Quitting is a flag, not a queued message, so it can rank behind both
// queues. Paint messages are not stored either but made from the windows' invalid flags. In keys,
// 0x80 means down.
struct Queue {
    std::deque<MSG> posted;
    std::deque<MSG> input;
    std::deque<std::function<void()>> native;
    bool quit = false;
    int quit_code = 0;
    std::vector<Timer> timers;
    UINT_PTR next_timer = 1;
    BYTE keys[256] = {};
    int sending = 0;
    unsigned long dispatched = 0;
};

Queue& queue() {
    static Queue q;
    return q;
}

DWORD now_ms() {
    using namespace std::chrono;
    // Time counts from the first call, which gives 0. As 32 bits of milliseconds it wraps after
    // about 49.7 days, so compare times by unsigned subtraction.
    static const auto start = steady_clock::now();
    return static_cast<DWORD>(duration_cast<milliseconds>(steady_clock::now() - start).count());
}

void run_native() {
    auto& q = queue();
    while (!q.native.empty()) {
        // Taken off the list before it runs, because the work may queue more or enter the message
        // loop again, and must not be found there a second time. Work added meanwhile runs in this
        // same loop.
        auto work = std::move(q.native.front());
        q.native.pop_front();
        work();
    }
}

// A visible window with something to paint, parents before children.
bool paint_message(MSG* msg) {
    // Nothing is marked as taken here: the window stays invalid until it is painted, so peeking
    // and getting yield the same message.
    for (HWND h : all_windows()) {
        Window* w = find_quiet(h);
        if (w && w->invalid && IsWindowVisible(h) && !w->iconic) {
            *msg = MSG{h, WM_PAINT, 0, 0, now_ms(), {0, 0}, 0};
            return true;
        }
    }
    return false;
}

bool timer_message(MSG* msg, bool remove) {
    auto& q = queue();
    auto now = std::chrono::steady_clock::now();
    // The first due timer in list order wins, not the one longest overdue.
    for (auto& t : q.timers)
        if (t.due <= now) {
            *msg =
                MSG{t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), now_ms(), {0, 0}, 0};
            // The next due time counts from now, so missed periods do not pile up: a 100 ms timer
            // fetched 350 ms late gives one message, then waits another 100 ms.
            if (remove) t.due = now + std::chrono::milliseconds(t.interval);
            return true;
        }
    return false;
}

int next_timer_timeout() {
    auto& q = queue();
    // -1 asks for a wait without a time limit. Otherwise it is whole milliseconds rounded down,
    // and 0 for a timer already overdue.
    if (q.timers.empty()) return -1;
    auto now = std::chrono::steady_clock::now();
    auto first = std::min_element(q.timers.begin(), q.timers.end(),
                                  [](const Timer& a, const Timer& b) { return a.due < b.due; });
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(first->due - now).count();
    return static_cast<int>(std::max<long long>(0, ms));
}

// The one place that decides what comes next. Without remove, the message, the quit flag and the
// timers stay as they are and the key state does not move on, though native work still runs and
// messages for dead windows are dropped.
bool take(MSG* msg, bool remove) {
    auto& q = queue();
    // Runs before the queues are looked at, so that messages this work posts can be returned by
    // this same call.
    run_native();
    for (auto* source : {&q.posted, &q.input}) {
        // Drop messages for windows that are gone.
        while (!source->empty() && source->front().hwnd && !find_quiet(source->front().hwnd))
            source->pop_front();
        if (!source->empty()) {
            *msg = source->front();
            if (remove) {
                source->pop_front();
                // Key state moves when a message is retrieved, not when the input arrives, so a
                // handler that runs late still sees the modifiers that belonged to its own key.
                set_key_state_from(*msg);
            }
            return true;
        }
    }
    // Reached only with both queues empty, so what was posted before quitting is still handled.
    // Taking WM_QUIT clears the flag, and it is delivered once per request.
    if (q.quit) {
        *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quit_code), 0, now_ms(), {0, 0}, 0};
        if (remove) q.quit = false;
        return true;
    }
    if (paint_message(msg)) return true;
    return timer_message(msg, remove);
}

bool is_key_message(UINT m) {
    return m == WM_KEYDOWN || m == WM_KEYUP || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP;
}

// The character a US keyboard makes of a virtual key.
int character_of(int vk, bool ctrl, bool shift) {
    if (vk >= 'A' && vk <= 'Z') {
        // Ctrl wins over Shift: Ctrl+C gives 'C' - 'A' + 1 = 3, with or without Shift.
        if (ctrl) return vk - 'A' + 1;
        return shift ? vk : vk - 'A' + 'a';
    }
    // Ctrl with any key but a letter makes no character, so no WM_CHAR follows.
    if (ctrl) return 0;
    if (vk >= '0' && vk <= '9') {
        // Indexed by digit, so the string starts with what Shift+0 gives; Shift+2 picks index 2,
        // '@'.
        static const char shifted[] = ")!@#$%^&*(";
        return shift ? shifted[vk - '0'] : vk;
    }
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return '0' + vk - VK_NUMPAD0;
    switch (vk) {
    case VK_SPACE:
        return ' ';
    case VK_RETURN:
        return '\r';
    case VK_BACK:
        return 8;
    case VK_ESCAPE:
        return 27;
    case VK_TAB:
        return 9;
    case VK_ADD:
        return '+';
    case VK_SUBTRACT:
        return '-';
    case VK_MULTIPLY:
        return '*';
    case VK_DIVIDE:
        return '/';
    case VK_DECIMAL:
        return '.';
    case VK_OEM_PLUS:
        return shift ? '+' : '=';
    case VK_OEM_MINUS:
        return shift ? '_' : '-';
    case VK_OEM_COMMA:
        return shift ? '<' : ',';
    case VK_OEM_PERIOD:
        return shift ? '>' : '.';
    case VK_OEM_2:
        return shift ? '?' : '/';
    case VK_OEM_1:
        return shift ? ':' : ';';
    case VK_OEM_3:
        return shift ? '~' : '`';
    case VK_OEM_4:
        return shift ? '{' : '[';
    case VK_OEM_5:
        return shift ? '|' : '\\';
    case VK_OEM_6:
        return shift ? '}' : ']';
    case VK_OEM_7:
        return shift ? '"' : '\'';
    default:
        return 0;
    }
}

} // namespace

void post_native(std::function<void()> work) {
    // Only queues the work. It runs at the next look for a message, outside the event handler that
    // posted it.
    queue().native.push_back(std::move(work));
}

void post_input(const MSG& msg, bool coalesce) {
    auto& q = queue();
    // Only the newest entry can be merged into. Joining an older one would move input ahead of
    // whatever was queued between them.
    if (coalesce && !q.input.empty()) {
        MSG& last = q.input.back();
        if (last.hwnd == msg.hwnd && last.message == msg.message) {
            if (msg.message == WM_MOUSEMOVE) {
                last = msg;
                return;
            }
            // lPrivate must match too, so presses with different modifiers or characters stay
            // separate messages.
            if (msg.message == WM_KEYDOWN && last.wParam == msg.wParam &&
                last.lPrivate == msg.lPrivate) {
                // Adds the repeat counts in bits 0-15 and leaves the other bits of the queued
                // message alone: 3 and 2 become 5. The sum stops at 65535 so that it cannot spill
                // into bit 16.
                unsigned count = (static_cast<unsigned>(last.lParam) & 0xFFFF) +
                                 (static_cast<unsigned>(msg.lParam) & 0xFFFF);
                last.lParam = (last.lParam & ~LPARAM{0xFFFF}) | std::min(count, 0xFFFFu);
                return;
            }
        }
    }
    MSG m = msg;
    m.time = now_ms();
    q.input.push_back(m);
}

MSG* last_input() {
    auto& q = queue();
    // The pointer leads into the live queue, so changes through it are seen at retrieval. It is
    // good only until that message is taken or the queue is cleared.
    return q.input.empty() ? nullptr : &q.input.back();
}

void set_key_state_from(const MSG& msg) {
    // Messages from PostMessage have lPrivate 0 and leave the key state alone; a posted WM_KEYDOWN
    // does not make its key read as down.
    if (!(msg.lPrivate & from_input)) return;
    auto& q = queue();
    auto set = [&](int vk, bool down) { q.keys[vk] = down ? 0x80 : 0; };
    set(VK_CONTROL, msg.lPrivate & mod_ctrl);
    set(VK_SHIFT, msg.lPrivate & mod_shift);
    set(VK_MENU, msg.lPrivate & mod_alt);
    if (is_key_message(msg.message)) {
        int vk = static_cast<int>(msg.wParam & 0xFF);
        // The modifier keys follow the flags set above, not the key message itself, so here they
        // are skipped lest this overwrite those flags.
        if (vk != VK_CONTROL && vk != VK_SHIFT && vk != VK_MENU)
            set(vk, msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN);
    }
}

DWORD key_private(unsigned modifiers, int character) {
    // Ctrl+A, with modifiers 1 and character 1, gives 0x80030001: input, mod_ctrl, has_char and
    // the code 1. A character of 0 or less leaves has_char unset, and TranslateMessage then makes
    // nothing of the key.
    DWORD p = from_input;
    if (modifiers & 1) p |= mod_ctrl;
    if (modifiers & 2) p |= mod_shift;
    if (modifiers & 4) p |= mod_alt;
    if (character > 0) p |= has_char | (static_cast<DWORD>(character) & 0xFFFF);
    return p;
}

int derived_character(int vk, unsigned modifiers) {
    return character_of(vk, modifiers & 1, modifiers & 2);
}

unsigned long dispatch_count() {
    return queue().dispatched;
}

void reset_timers() {
    queue().timers.clear();
}

void reset_queue() {
    // Timers and key state are left alone; they have resets of their own.
    auto& q = queue();
    q.posted.clear();
    q.input.clear();
    q.native.clear();
    q.quit = false;
    q.quit_code = 0;
}

void reset_key_state() {
    std::memset(queue().keys, 0, sizeof queue().keys);
}

bool take_message(MSG* msg, bool remove) {
    return take(msg, remove);
}

} // namespace win::detail

using namespace win::detail;

// Calls the window procedure directly and returns its result, ahead of anything queued. A proxy
// has its message forwarded to where the window lives. The procedure may destroy the window, so w
// must not be used after the call.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = find(hwnd);
    if (!w) return 0;
    if (w->kind() == Kind::proxy)
        return win::backend::send_remote(w->remote, message, wParam, lParam);
    WNDPROC proc = w->proc;
    if (!proc) return 0;
    auto& q = queue();
    ++q.sending;
    ++q.dispatched;
    LRESULT r = 0;
    if (message == WM_COPYDATA && lParam) {
        // The receiver gets its own copy, as when the data crosses between programs.
        const auto* in = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        // This buffer lives only for the call, so a receiver that wants the data later must copy
        // it while handling the message.
        std::vector<std::uint8_t> bytes(in->cbData);
        if (in->cbData && in->lpData) std::memcpy(bytes.data(), in->lpData, in->cbData);
        COPYDATASTRUCT copy{in->dwData, in->cbData, bytes.empty() ? nullptr : bytes.data()};
        r = proc(hwnd, message, wParam, reinterpret_cast<LPARAM>(&copy));
    } else {
        r = proc(hwnd, message, wParam, lParam);
    }
    --q.sending;
    return r;
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // A null hwnd is allowed and queues a message for no window. The loop receives it, but
    // DispatchMessage hands it to no window procedure.
    if (hwnd && !find(hwnd)) return FALSE;
    queue().posted.push_back(MSG{hwnd, message, wParam, lParam, now_ms(), {0, 0}, 0});
    return TRUE;
}

void PostQuitMessage(int exit_code) {
    auto& q = queue();
    // Nothing is queued. A second call before WM_QUIT is taken just replaces the exit code.
    q.quit = true;
    q.quit_code = exit_code;
}

// Blocks until there is a message. The window and range filters are ignored, so any message may
// come back. The result is FALSE for WM_QUIT and for a null msg.
BOOL GetMessage(MSG* msg, HWND, UINT, UINT) {
    ensure_initialized();
    if (!msg) return FALSE;
    for (;;) {
        // Checked again after each wait, since an event or a passed deadline may have produced no
        // message.
        if (take(msg, true)) return msg->message != WM_QUIT;
        win::backend::flush();
        if (!win::backend::wait_for_events(next_timer_timeout())) {
            // Nothing can ever arrive: the same as being asked to quit.
            *msg = MSG{nullptr, WM_QUIT, 0, 0, now_ms(), {0, 0}, 0};
            return FALSE;
        }
    }
}

BOOL PeekMessage(MSG* msg, HWND, UINT, UINT, UINT remove) {
    ensure_initialized();
    if (!msg) return FALSE;
    // Window-system events are brought in first, so that input which has just arrived can be found
    // by this call. Unlike GetMessage it does not wait.
    win::backend::process_events();
    return take(msg, remove & PM_REMOVE) ? TRUE : FALSE;
}

BOOL WaitMessage() {
    MSG m;
    // Looks without removing, so the message is still there for the caller. Otherwise it waits
    // once and returns TRUE even if nothing came, so callers must look again.
    if (take(&m, false)) return TRUE;
    win::backend::flush();
    win::backend::wait_for_events(next_timer_timeout());
    return TRUE;
}

BOOL InSendMessage() {
    return FALSE;
}

BOOL TranslateMessage(const MSG* msg) {
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
    int ch = 0;
    if (msg->lPrivate & from_input) {
        // For input the character was settled when the key was queued. Without has_char there is
        // none, and it is not worked out from the key.
        if (msg->lPrivate & has_char) ch = static_cast<int>(msg->lPrivate & 0xFFFF);
    } else {
        // A message posted by the program carries no character, so it is derived from the key and
        // the modifiers held as of the last input retrieved.
        ch = character_of(static_cast<int>(msg->wParam & 0xFF), GetKeyState(VK_CONTROL) < 0,
                          GetKeyState(VK_SHIFT) < 0);
    }
    if (!ch) return FALSE;
    UINT m = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    // Posted ahead of later input, as Win32 does.
    queue().posted.push_back(MSG{msg->hwnd, m, static_cast<WPARAM>(ch), msg->lParam, msg->time,
                                 msg->pt, msg->lPrivate & ~has_char});
    return TRUE;
}

LRESULT DispatchMessage(const MSG* msg) {
    if (!msg) return 0;
    // Must come before the hwnd check, because a timer without a window has only its callback to
    // go to. The window procedure does not see a timer that has a callback.
    if (msg->message == WM_TIMER && msg->lParam) {
        reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
    }
    if (!msg->hwnd) return 0;
    Window* w = find_quiet(msg->hwnd);
    if (!w) return 0;
    // Taken before the send to tell the two cases below apart. If it is 4 before and after and the
    // window is still invalid, nothing was painted and the request is dropped; if it became 5, the
    // window was invalidated anew and stays so.
    unsigned long paints = w->paints;
    LRESULT r = SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
    if (msg->message == WM_PAINT)
        if (Window* again = find_quiet(msg->hwnd);
            again && again->invalid && again->paints == paints) {
            // A procedure that never validates would be asked to paint for ever; one that
            // did and invalidated again meanwhile (a file read again while drawing) is
            // painted again.
            again->invalid = false;
            again->erase = false;
        }
    return r;
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

short GetKeyState(int virtual_key) {
    // The top bit makes the short negative, which is why callers test for less than 0. No toggle
    // state is kept, so the low bit is 0.
    return (queue().keys[virtual_key & 0xFF] & 0x80) ? static_cast<short>(0x8000) : 0;
}

short GetAsyncKeyState(int virtual_key) {
    // Gives the state as of the last input retrieved, not that of the keyboard at this moment.
    return GetKeyState(virtual_key);
}

DWORD GetTickCount() {
    return now_ms();
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT interval, TIMERPROC proc) {
    if (hwnd && !find(hwnd)) return 0;
    auto& q = queue();
    // Without a window the id passed in is ignored and a fresh one is handed out, so such a call
    // makes a new timer each time, and KillTimer needs the returned id.
    if (!hwnd) id = q.next_timer++;
    auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(interval);
    // Setting a window's timer again under the same id restarts it with the new interval and
    // callback instead of adding a second one.
    for (auto& t : q.timers)
        if (t.hwnd == hwnd && t.id == id) {
            t.interval = interval;
            t.proc = proc;
            t.due = due;
            return id;
        }
    q.timers.push_back(Timer{hwnd, id, interval, proc, due});
    return id ? id : 1;
}

// id 0 for a window: all of its timers (used when the window goes).
BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    auto& t = queue().timers;
    auto n = t.size();
    t.erase(std::remove_if(
                t.begin(), t.end(),
                [&](const Timer& x) { return x.hwnd == hwnd && (x.id == id || (!id && hwnd)); }),
            t.end());
    return t.size() != n ? TRUE : FALSE;
}

// Handles what is pending and returns how many messages that was, without waiting for more. It
// ends when nothing is left, on WM_QUIT, or when a timer comes round a second time.
int win::pump_messages() {
    ensure_initialized();
    int n = 0;
    MSG m;
    std::vector<std::pair<HWND, WPARAM>> fired;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {
            // Taking WM_QUIT cleared the flag, so it is set again here; otherwise quit_requested
            // and a loop further out would miss it.
            PostQuitMessage(static_cast<int>(m.wParam));
            break;
        }
        if (m.message == WM_TIMER) {
            // Each timer once per pump, so a short interval cannot keep it going for ever.
            std::pair<HWND, WPARAM> key{m.hwnd, m.wParam};
            // Timers rank last, so both queues were empty when this one was found.
            if (std::find(fired.begin(), fired.end(), key) != fired.end()) break;
            fired.push_back(key);
        }
        auto& modal = modal_stack();
        // Only the innermost modal dialog is offered the message. What it handles must not be
        // translated or dispatched as well, or one key would act twice.
        if (!modal.empty() && IsDialogMessage(modal.back(), &m)) {
            ++n;
            continue;
        }
        TranslateMessage(&m);
        DispatchMessage(&m);
        ++n;
    }
    return n;
}

bool win::quit_requested(int* exit_code) {
    // Only looks, leaving the request pending. The code is written even when the result is false,
    // so it counts only together with true.
    if (exit_code) *exit_code = queue().quit_code;
    return queue().quit;
}
