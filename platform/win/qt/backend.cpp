// SPDX-License-Identifier: MIT
// The Qt backend: one widget per window. Windows of program classes and dialogs are plain
// widgets that show their surface; controls are the matching Qt widgets. The shared state
// stays the truth: a widget shows it, and what the user does goes back through
// platform/win/input.h as work queued for the message loop (never straight into a window
// procedure from inside a Qt event handler).
#include "platform/win/backend.h"
#include "platform/qtbox/qt_message_box.h"
#include "platform/runtime/process.h"
#include "platform/runtime/tree.h"
#include "platform/win/input.h"
#include "platform/win/model.h"
#include "platform/win/qt/ipc.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QWidgetAction>
#include <qdrawutil.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>

using namespace win::detail;
namespace input = win::input;

namespace {

// The window layer counts device pixels; Qt's widgets count pixels of its scaled interface,
// ratio device pixels each (QT_SCALE_FACTOR, a high-resolution screen). Sizes and positions
// are converted here, at the edge, so that the program's surfaces are drawn at the device's
// pixels and shown 1:1 while Qt scales its own widgets. logical_metrics are the sizes Qt
// draws its parts with; metrics_value the same in device pixels.
double ratio = 1;
win::backend::Metrics logical_metrics;
win::backend::Metrics metrics_value;

// Rounds to the nearest pixel. At ratio 1.5, 10 logical units are 15 device pixels.
int to_device(double logical) {
    return static_cast<int>(std::lround(logical * ratio));
}
// The way back can lose a pixel: at ratio 2, 5 device pixels become 3 units, which are 6 device
// pixels again. Device sizes should therefore stay in the window record and not be recovered from
// Qt.
int to_logical(double device) {
    return static_cast<int>(std::lround(device / ratio));
}
// A rectangle of device pixels (edges) in Qt's units, edges rounded.
QRect logical_rect(int left, int top, int right, int bottom) {
    // Edges are converted, not sizes, so neighbours stay flush. At ratio 1.5 the spans 0 to 10 and
    // 10 to 20 become 0 to 7 and 7 to 13. QRect counts its last pixel as inside, hence the - 1.
    return QRect(QPoint(to_logical(left), to_logical(top)),
                 QPoint(to_logical(right) - 1, to_logical(bottom) - 1));
}
// The Qt rectangle covering the given device pixels (outward) or covered by them (inward).
QRect logical_cover(const QRect& device, bool outward) {
    // At ratio 2, device columns 1 to 4 give units 0 to 2 outward and unit 1 alone inward. Updates
    // use outward so that no changed pixel is missed; the background uses inward so that a unit
    // only partly covered by the surface is still erased.
    auto lo = [outward](int v) {
        return static_cast<int>(outward ? std::floor(v / ratio) : std::ceil(v / ratio));
    };
    auto hi = [outward](int v) {
        return static_cast<int>(outward ? std::ceil(v / ratio) : std::floor(v / ratio));
    };
    return QRect(QPoint(lo(device.left()), lo(device.top())),
                 QPoint(hi(device.right() + 1) - 1, hi(device.bottom() + 1) - 1));
}
// The device pixels touched by a rectangle in Qt's units, widened to whole pixels. At ratio 1.5,
// the single unit 1 covers device pixels 1 and 2.
QRect device_cover(const QRect& logical) {
    return QRect(QPoint(static_cast<int>(std::floor(logical.left() * ratio)),
                        static_cast<int>(std::floor(logical.top() * ratio))),
                 QPoint(static_cast<int>(std::ceil((logical.right() + 1) * ratio)) - 1,
                        static_cast<int>(std::ceil((logical.bottom() + 1) * ratio)) - 1));
}
// The device pixel under a pointer position in Qt's units.
QPoint device_point(const QPointF& logical) {
    // Rounding down keeps a position within the pixel that contains it: at ratio 2, x = 3.4 lies
    // at 6.8, which is pixel 6. Rounding to nearest would name pixel 7.
    return QPoint(static_cast<int>(std::floor(logical.x() * ratio)),
                  static_cast<int>(std::floor(logical.y() * ratio)));
}

// Qt deletes child widgets together with their parent, so a widget can vanish before its window is
// reported destroyed. QPointer then reads as null and widget_of returns null instead of a dangling
// pointer.
std::unordered_map<HWND, QPointer<QWidget>> widgets;
bool cursor_overridden = false;

QWidget* widget_of(HWND h) {
    auto it = widgets.find(h);
    return it == widgets.end() ? nullptr : it->second.data();
}

// A linear search, as the table is keyed by handle. It serves the rare way back from a Qt widget
// to its window.
HWND handle_of(const QWidget* q) {
    for (const auto& [h, p] : widgets)
        if (p.data() == q) return h;
    return nullptr;
}

QString text_of(const std::string& s) {
    // The length is passed along, so the text need not end at a zero byte.
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

// Win32 marks access keys with "&", and so does Qt; after a tab Qt shows the key name in its
// column without binding it (the keys stay the program's).
QString menu_text(const std::string& s) {
    return text_of(s);
}

unsigned modifiers_of(Qt::KeyboardModifiers m) {
    unsigned out = input::none;
    if (m & Qt::ControlModifier) out |= input::ctrl;
    if (m & Qt::ShiftModifier) out |= input::shift;
    if (m & Qt::AltModifier) out |= input::alt;
    return out;
}

// Qt names a key by the symbol it produced, Win32 by the key itself. Shifted symbols are therefore
// led back to their key on a US keyboard: "?" and "/" both give VK_OEM_2, and "*" gives the 8 key
// unless it came from the keypad. Zero means there is no matching key.
int virtual_key(const QKeyEvent* e) {
    int k = e->key();
    bool keypad = e->modifiers() & Qt::KeypadModifier;
    // Virtual keys for letters and digits equal their ASCII capitals and digits, so an offset is
    // enough. A 7 typed on the keypad becomes VK_NUMPAD0 + 7 instead.
    if (k >= Qt::Key_A && k <= Qt::Key_Z) return 'A' + (k - Qt::Key_A);
    if (k >= Qt::Key_0 && k <= Qt::Key_9)
        return keypad ? VK_NUMPAD0 + (k - Qt::Key_0) : '0' + (k - Qt::Key_0);
    if (k >= Qt::Key_F1 && k <= Qt::Key_F12) return VK_F1 + (k - Qt::Key_F1);
    switch (k) {
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Tab:
        return VK_TAB;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Delete:
        return VK_DELETE;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Alt:
        return VK_MENU;
    case Qt::Key_Plus:
        return keypad ? VK_ADD : VK_OEM_PLUS;
    case Qt::Key_Minus:
        return keypad ? VK_SUBTRACT : VK_OEM_MINUS;
    case Qt::Key_Asterisk:
        return keypad ? VK_MULTIPLY : '8';
    case Qt::Key_Slash:
        return keypad ? VK_DIVIDE : VK_OEM_2;
    case Qt::Key_Period:
        return keypad ? VK_DECIMAL : VK_OEM_PERIOD;
    case Qt::Key_Equal:
        return VK_OEM_PLUS;
    case Qt::Key_Comma:
    case Qt::Key_Less:
        return VK_OEM_COMMA;
    case Qt::Key_Greater:
        return VK_OEM_PERIOD;
    case Qt::Key_Question:
        return VK_OEM_2;
    case Qt::Key_Semicolon:
    case Qt::Key_Colon:
        return VK_OEM_1;
    case Qt::Key_AsciiCircum:
        return '6';
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft:
        return VK_OEM_4;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight:
        return VK_OEM_6;
    case Qt::Key_Backslash:
    case Qt::Key_Bar:
        return VK_OEM_5;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl:
        return VK_OEM_7;
    default:
        return 0;
    }
}

// The character the key makes (what TranslateMessage posts), 0 for none.
int character_of(const QKeyEvent* e) {
    QString t = e->text();
    // Only the first character counts, and only below 256. Code 127 is the delete control
    // character; it is left out so that such a key arrives as a key press without a character.
    if (!t.isEmpty() && t[0].unicode() < 256 && t[0].unicode() != 127) return t[0].unicode();
    int k = e->key();
    // With Ctrl held the event's text may be empty, so the control code is worked out from the
    // letter: Ctrl+C is the third letter and gives 3.
    if (e->modifiers() & Qt::ControlModifier && k >= Qt::Key_A && k <= Qt::Key_Z)
        return k - Qt::Key_A + 1;
    return 0;
}

// A key for the window system goes to the focus window of this program's top-level window.
void post_key(HWND from, const QKeyEvent* e, bool down) {
    int vk = virtual_key(e);
    // Only a press makes a character. A key with no virtual key still goes through if it has a
    // character, such as an accented letter; with neither there is nothing to report.
    int ch = down ? character_of(e) : 0;
    if (!vk && !ch) return;
    unsigned mods = modifiers_of(e->modifiers());
    bool repeat = e->isAutoRepeat();
    // The event object is gone when this work runs, so plain values are captured. The target is
    // chosen at that later moment too, because work queued earlier may have moved the focus.
    post_native([from, vk, ch, mods, down, repeat] {
        HWND target = GetFocus();
        HWND top = top_level(from);
        // Focus in another top-level window does not count: the key then goes to the top window of
        // the widget that received it.
        if (!target || top_level(target) != top) target = top;
        // Earlier work in the queue may have destroyed the window.
        if (!IsWindow(target)) return;
        if (down)
            input::key_down(target, vk, mods, 1, ch, repeat);
        else
            input::key_up(target, vk, mods);
    });
}

// With OVELO_TURN_TIMES set, each repaint of a top-level window that follows a key press
// writes "turn MS" (milliseconds from the key press to the window's pixels handed to the
// window system) to standard error: bench/page_turn_timing.sh takes the last one per key.
const bool time_turns = std::getenv("OVELO_TURN_TIMES") != nullptr;
std::chrono::steady_clock::time_point key_pressed_at{};

class SurfaceWidget : public QWidget {
  public:
    // Mouse tracking is needed for moves with no button held. WA_OpaquePaintEvent stops Qt from
    // erasing beforehand, so paintEvent must fill the whole area it is asked for. Child surfaces
    // refuse Qt's focus, so their keys arrive at the top-level widget and post_key picks the
    // target.
    SurfaceWidget(HWND h, QWidget* parent, Qt::WindowFlags flags)
        : QWidget(parent, flags), hwnd(h) {
        setMouseTracking(true);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(parent && !isWindow() ? Qt::NoFocus : Qt::StrongFocus);
    }

    HWND hwnd;
    // Null while the window has no menu bar. Being a child of this widget, the bar is deleted with
    // it.
    QMenuBar* menu_bar = nullptr;
    // Index 0 is the horizontal bar, index 1 the vertical one. Each is null unless the window was
    // created with the matching style.
    QScrollBar* bars[2] = {nullptr, nullptr};

    // The client area's top-left corner within the widget, in device pixels.
    QPoint client_offset() const {
        // The record can be gone while its widget still waits for deletion, so the handlers look
        // it up by handle each time and cope with null.
        Window* w = find_quiet(hwnd);
        if (!w) return {};
        RECT in = client_insets(*w);
        return {static_cast<int>(in.left), static_cast<int>(in.top)};
    }

  protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        Window* w = find_quiet(hwnd);
        if (!w) {
            p.fillRect(e->rect(), palette().window());
            return;
        }
        QPoint o = client_offset();
        QRegion background(e->rect());
        QRect shown; // device pixels
        // Dialogs show their controls only (their own erasing is the palette's).
        if (w->surface_bits && w->kind() != Kind::dialog) {
            // The surface may be larger than the client area (it does not shrink with the
            // window); what lies beyond it, such as the corner between the scroll bars, is
            // not the client's.
            QRect client(o, QSize(std::min(client_width(*w), w->surface_width),
                                  std::min(client_height(*w), w->surface_height)));
            shown = client & device_cover(e->rect());
            // Only what the surface does not cover is erased: filling under the page first
            // would write every pixel twice.
            if (!shown.isEmpty()) background -= logical_cover(shown, false);
        }
        for (const QRect& r : background)
            p.fillRect(r, palette().window());
        if (!shown.isEmpty()) {
            // The surface's own pixels, in the format the backing store has on a true-colour
            // screen, so the copy is a plain one (and only of the rectangle asked for). Its
            // pixels are the device's: at the screen's ratio Qt shows them 1:1.
            QImage image(static_cast<const uchar*>(w->surface_bits), w->surface_width,
                         w->surface_height, w->surface_width * 4, QImage::Format_RGB32);
            image.setDevicePixelRatio(ratio);
            p.drawImage(QPointF(shown.x() / ratio, shown.y() / ratio), image, shown.translated(-o));
        }
        if (w->ex_style & WS_EX_CLIENTEDGE)
            qDrawShadePanel(&p, 0, 0, width(), height(), palette(), true, 2);
        else if (w->style & WS_BORDER && w->is_child())
            qDrawPlainRect(&p, 0, 0, width(), height(), palette().color(QPalette::Dark), 1);
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (time_turns) key_pressed_at = std::chrono::steady_clock::now();
        post_key(hwnd, e, true);
    }
    bool event(QEvent* e) override {
        bool timed = time_turns && e->type() == QEvent::UpdateRequest && isWindow() &&
                     key_pressed_at != std::chrono::steady_clock::time_point{};
        bool handled = QWidget::event(e);
        if (timed) {
            std::chrono::duration<double, std::milli> took =
                std::chrono::steady_clock::now() - key_pressed_at;
            std::fprintf(stderr, "turn %.2f\n", took.count());
        }
        return handled;
    }
    void keyReleaseEvent(QKeyEvent* e) override {
        // A held key repeats its key-down only, as Win32 reports it.
        if (!e->isAutoRepeat()) post_key(hwnd, e, false);
    }
    void mouseMoveEvent(QMouseEvent* e) override { mouse(WM_MOUSEMOVE, e); }
    void leaveEvent(QEvent*) override {
        HWND h = hwnd;
        post_native([h] { PostMessage(h, WM_MOUSELEAVE, 0, 0); });
    }
    void mousePressEvent(QMouseEvent* e) override {
        mouse(e->button() == Qt::RightButton    ? WM_RBUTTONDOWN
              : e->button() == Qt::MiddleButton ? WM_MBUTTONDOWN
                                                : WM_LBUTTONDOWN,
              e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        mouse(e->button() == Qt::RightButton    ? WM_RBUTTONUP
              : e->button() == Qt::MiddleButton ? WM_MBUTTONUP
                                                : WM_LBUTTONUP,
              e);
    }
    void wheelEvent(QWheelEvent* e) override {
        QPoint at = device_point(e->position()) - client_offset();
        int delta = e->angleDelta().y();
        unsigned buttons = e->modifiers() & Qt::ControlModifier ? MK_CONTROL : 0u;
        if (e->modifiers() & Qt::ShiftModifier) buttons |= MK_SHIFT;
        HWND h = hwnd;
        post_native(
            [h, delta, at, buttons] { input::mouse_wheel(h, delta, at.x(), at.y(), buttons); });
    }
    void closeEvent(QCloseEvent* e) override {
        e->ignore();
        HWND h = hwnd;
        post_native([h] { input::close(h); });
    }
    void changeEvent(QEvent* e) override {
        HWND h = hwnd;
        if (e->type() == QEvent::ActivationChange && isWindow()) {
            bool active = isActiveWindow();
            post_native([h, active] { input::activate(h, active ? WA_ACTIVE : WA_INACTIVE); });
        } else if (e->type() == QEvent::WindowStateChange && isWindow()) {
            bool minimised = isMinimized();
            post_native([h, minimised] {
                if (IsIconic(h) != static_cast<BOOL>(minimised))
                    minimised ? input::minimize(h) : input::restore(h);
            });
        }
        QWidget::changeEvent(e);
    }
    void showEvent(QShowEvent* e) override {
        QWidget::showEvent(e);
        // The frame's extents may arrive after the last move or resize: look again.
        if (isWindow() && !frame_fitted)
            for (int delay : {100, 300, 1000})
                QTimer::singleShot(delay, this, [this] { fit_frame_once(); });
    }
    void moveEvent(QMoveEvent* e) override {
        QWidget::moveEvent(e);
        if (isWindow() && !fit_frame_once()) sync_geometry();
    }
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        if (isWindow() && !fit_frame_once()) sync_geometry();
        layout_parts();
    }

  public:
    void layout_parts() {
        Window* w = find_quiet(hwnd);
        if (!w) return;
        RECT in = client_insets(*w);
        if (menu_bar) menu_bar->setGeometry(0, 0, width(), logical_metrics.menu_bar);
        int sb = logical_metrics.scroll_bar;
        int border = to_logical(in.left), top = to_logical(in.top);
        int right = width() - border, bottom = height() - border;
        // A bar shows while its style bit is set (ShowScrollBar hides it when all fits).
        bool shown[2] = {bars[0] && (w->style & WS_HSCROLL), bars[1] && (w->style & WS_VSCROLL)};
        for (int i = 0; i < 2; ++i)
            if (bars[i] && bars[i]->isVisibleTo(this) != shown[i]) bars[i]->setVisible(shown[i]);
        if (shown[1]) bars[1]->setGeometry(right - sb, top, sb, bottom - top - (shown[0] ? sb : 0));
        if (shown[0])
            bars[0]->setGeometry(border, bottom - sb, right - border - (shown[1] ? sb : 0), sb);
    }

  private:
    bool frame_fitted = false;

    // A window manager frames the window after it was placed: the first time a frame shows,
    // a window whose frame reaches beyond the work area is moved and shrunk into it, so that
    // its title bar and its bottom edge can be reached. Later moves are the user's.
    bool fit_frame_once() {
        // True means that the window was moved just now. A minimised, maximised or full-screen
        // state would not give a lasting frame to fit, and the first two tests also end the matter
        // once it has been done.
        if (frame_fitted || !isVisible() || isMaximized() || isFullScreen()) return false;
        QRect frame = frameGeometry(), inner = geometry();
        // Equal rectangles mean that the frame's size is not known yet. The flag stays false, so a
        // later move, resize or timer tries again.
        if (frame == inner) return false; // not framed (yet)
        // Set before setGeometry, whose events come back into this function; they must find the
        // work done and go on to sync_geometry.
        frame_fitted = true;
        QScreen* s = screen();
        if (!s) return false;
        QRect area = s->availableGeometry();
        if (area.contains(frame)) return false;
        // The widths of the frame on its four sides.
        int left = inner.left() - frame.left(), top = inner.top() - frame.top();
        int right = frame.right() - inner.right(), bottom = frame.bottom() - inner.bottom();
        int w = std::min(frame.width(), area.width()), h = std::min(frame.height(), area.height());
        // The size was capped first, so the bounds for std::clamp are in order. In an area of 1024
        // columns starting at 0, a frame 1100 wide is cut to 1024, and its left edge can only be
        // 0.
        int x = std::clamp(frame.left(), area.left(), area.right() + 1 - w);
        int y = std::clamp(frame.top(), area.top(), area.bottom() + 1 - h);
        // setGeometry takes the inner rectangle, so the frame's sides come off again.
        setGeometry(x + left, y + top, w - left - right, h - top - bottom);
        return true;
    }

    void mouse(UINT message, QMouseEvent* e) {
        QPoint at = device_point(e->position()) - client_offset();
        unsigned buttons = 0;
        if (e->buttons() & Qt::LeftButton) buttons |= MK_LBUTTON;
        if (e->buttons() & Qt::RightButton) buttons |= MK_RBUTTON;
        if (e->buttons() & Qt::MiddleButton) buttons |= MK_MBUTTON;
        if (e->modifiers() & Qt::ShiftModifier) buttons |= MK_SHIFT;
        if (e->modifiers() & Qt::ControlModifier) buttons |= MK_CONTROL;
        HWND h = hwnd;
        post_native([h, message, at, buttons] {
            if (message == WM_MOUSEMOVE)
                input::mouse_move(h, at.x(), at.y(), buttons);
            else
                input::mouse_button(h, message, at.x(), at.y(), buttons);
        });
    }
    void sync_geometry() {
        QRect g = geometry();
        HWND h = hwnd;
        post_native([h, g] {
            Window* w = find_quiet(h);
            if (!w || w->iconic) return;
            RECT r{to_device(g.x()), to_device(g.y()), to_device(g.x() + g.width()),
                   to_device(g.y() + g.height())};
            if (!EqualRect(&r, &w->rect)) set_window_rect(*w, r, true, true);
        });
    }
};

// Edit fields pass the dialog keys (Enter, Escape) and the up-down arrows to the loop.
class EditWidget : public QLineEdit {
  public:
    EditWidget(HWND h, QWidget* parent) : QLineEdit(parent), hwnd(h) {}
    HWND hwnd;

  protected:
    void keyPressEvent(QKeyEvent* e) override {
        switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
        case Qt::Key_Up:
        case Qt::Key_Down:
            post_key(hwnd, e, true);
            return;
        default:
            // Other keys stay with Qt's own editing, and the textEdited signal reports the new
            // text. They are not queued as key messages as well, which would deliver the typing
            // twice.
            QLineEdit::keyPressEvent(e);
        }
    }
};

// Keeps no copy of the parts: they are read from the window's StatusState at each paint, so a
// change of text only needs an update().
class StatusWidget : public QWidget {
  public:
    StatusWidget(HWND h, QWidget* parent) : QWidget(parent), hwnd(h) {
        setFocusPolicy(Qt::NoFocus);
    }
    HWND hwnd;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The font text_extent measures with, which the viewer lays the parts out by.
        p.setFont(QApplication::font());
        p.fillRect(rect(), palette().window());
        Window* w = find_quiet(hwnd);
        auto* s = w ? std::get_if<StatusState>(&w->control) : nullptr;
        if (!s) return;
        int left = 0;
        int margin = logical_metrics.status_text_margin, gap = logical_metrics.status_part_gap;
        for (std::size_t i = 0; i < s->edges.size() && i < s->parts.size(); ++i) {
            // Edges are right-hand positions in device pixels, and a negative one means the
            // widget's right end. With edges 100, 250 and -1 at ratio 1 in a width of 400, the
            // parts span 0 to 100, 100 to 250 and 250 to 400.
            int right = s->edges[i] < 0 ? width() : std::min(width(), to_logical(s->edges[i]));
            // A part without width is skipped, and left stays where it was for the next one.
            if (right <= left) continue;
            QRect r(left, 2, right - left - gap, height() - 3);
            if (!(s->parts[i].flags & SBT_NOBORDERS)) qDrawShadePanel(&p, r, palette(), true, 1);
            QString t = text_of(s->parts[i].text);
            // Texts may end in a newline (they were written for a one-line field).
            t.remove('\n');
            t.remove('\r');
            p.setPen(palette().color(QPalette::WindowText));
            // A text too long for its part ends in an ellipsis; the margin is taken off on both
            // sides.
            p.drawText(r.adjusted(margin, 0, -margin, 0),
                       Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                       p.fontMetrics().elidedText(t, Qt::ElideRight, r.width() - 2 * margin));
            left = right;
        }
    }
};

// Two buttons that report steps and hold no value. The position and its limits are in UpDownState,
// so the number changes only through the queued updown_step.
class UpDownWidget : public QWidget {
  public:
    UpDownWidget(HWND h, QWidget* parent) : QWidget(parent), hwnd(h) {
        up = new QToolButton(this);
        down = new QToolButton(this);
        up->setArrowType(Qt::UpArrow);
        down->setArrowType(Qt::DownArrow);
        for (QToolButton* b : {up, down}) {
            b->setFocusPolicy(Qt::NoFocus);
            // Holding a button down repeats its clicked signal, which gives one step for each
            // repeat.
            b->setAutoRepeat(true);
        }
        QObject::connect(up, &QToolButton::clicked,
                         [h] { post_native([h] { input::updown_step(h, 1); }); });
        QObject::connect(down, &QToolButton::clicked,
                         [h] { post_native([h] { input::updown_step(h, -1); }); });
    }
    HWND hwnd;
    QToolButton* up;
    QToolButton* down;

  protected:
    void resizeEvent(QResizeEvent*) override {
        up->setGeometry(0, 0, width(), height() / 2);
        // The lower button takes the odd pixel: a height of 21 is split into 10 and 11.
        down->setGeometry(0, height() / 2, width(), height() - height() / 2);
    }
};

// The pointer leaving a tool bar leaves its buttons (Qt only reports reaching one).
class LeaveFilter : public QObject {
  public:
    LeaveFilter(HWND h, QObject* parent) : QObject(parent), hwnd(h) {}
    HWND hwnd;

  protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Leave) {
            HWND h = hwnd;
            // Command 0 stands for no button, matching the hot field of ToolbarState.
            post_native([h] { input::hover_tool_button(h, 0); });
        }
        return QObject::eventFilter(o, e);
    }
};

// Cuts one button's picture out of the strip, where the images lie side by side. With images 16
// wide, index 2 takes columns 32 to 47. Columns and rows beyond the strip keep the light grey
// filled in first.
QImage strip_image(const ToolbarState& t, int index) {
    QImage img(t.image_width, t.image_height, QImage::Format_RGB32);
    img.fill(Qt::lightGray);
    for (int y = 0; y < t.image_height && y < t.strip_height; ++y)
        for (int x = 0; x < t.image_width; ++x) {
            int sx = index * t.image_width + x;
            if (sx >= t.strip_width) break;
            COLORREF c = t.strip[static_cast<std::size_t>(y) * t.strip_width + sx];
            img.setPixel(x, y, qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
        }
    return img;
}

QWidget* make_widget(Window& w) {
    HWND h = w.handle;
    QWidget* parent = w.is_child() ? widget_of(w.parent) : nullptr;
    // Qt keeps a window above a window, not above a child widget: an owned window whose owner is
    // a child (the magnifier over the page) goes with the owner's top-level window.
    if (!w.is_child() && w.owner) parent = widget_of(top_level(w.owner));
    switch (w.kind()) {
    case Kind::button: {
        DWORD kind = w.style & 0xF;
        if (kind == BS_GROUPBOX) return new QGroupBox(text_of(w.text), parent);
        QAbstractButton* b = nullptr;
        if (kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX)
            b = new QCheckBox(parent);
        else if (kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON)
            b = new QRadioButton(parent);
        else {
            auto* push = new QPushButton(parent);
            push->setDefault(kind == BS_DEFPUSHBUTTON);
            push->setAutoDefault(false);
            b = push;
        }
        if (auto* radio = qobject_cast<QRadioButton*>(b)) radio->setAutoExclusive(false);
        QObject::connect(b, &QAbstractButton::clicked,
                         [h] { post_native([h] { input::click(h); }); });
        return b;
    }
    case Kind::edit: {
        if (w.style & ES_MULTILINE) {
            auto* e = new QPlainTextEdit(parent);
            QObject::connect(e, &QPlainTextEdit::textChanged, [h, e] {
                if (e->isReadOnly()) return;
                std::string t = e->toPlainText().toStdString();
                post_native([h, t] { input::edit_text(h, t.c_str()); });
            });
            return e;
        }
        auto* e = new EditWidget(h, parent);
        if (w.style & ES_NUMBER)
            e->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), e));
        QObject::connect(e, &QLineEdit::textEdited, [h](const QString& text) {
            std::string t = text.toStdString();
            post_native([h, t] { input::edit_text(h, t.c_str()); });
        });
        return e;
    }
    case Kind::static_text: {
        auto* l = new QLabel(parent);
        DWORD align = w.style & 0x3;
        l->setAlignment((align == SS_CENTER  ? Qt::AlignHCenter
                         : align == SS_RIGHT ? Qt::AlignRight
                                             : Qt::AlignLeft) |
                        Qt::AlignTop);
        return l;
    }
    case Kind::combo: {
        auto* c = new QComboBox(parent);
        c->setEditable((w.style & 0x3) != CBS_DROPDOWNLIST);
        c->setInsertPolicy(QComboBox::NoInsert);
        QObject::connect(c, QOverload<int>::of(&QComboBox::activated), [h](int index) {
            post_native([h, index] { input::choose_combo_item(h, index); });
        });
        if (c->lineEdit())
            QObject::connect(c->lineEdit(), &QLineEdit::textEdited, [h](const QString& text) {
                std::string t = text.toStdString();
                post_native([h, t] { input::edit_text(h, t.c_str()); });
            });
        return c;
    }
    case Kind::updown:
        return new UpDownWidget(h, parent);
    case Kind::toolbar: {
        auto* t = new QToolBar(parent);
        t->installEventFilter(new LeaveFilter(h, t));
        t->setFocusPolicy(Qt::NoFocus);
        t->setMovable(false);
        t->setFloatable(false);
        return t;
    }
    case Kind::status:
        return new StatusWidget(h, parent);
    case Kind::tab: {
        auto* t = new QTabBar(parent);
        QObject::connect(t, &QTabBar::currentChanged, [h](int index) {
            post_native([h, index] { tab_select(h, index, true); });
        });
        return t;
    }
    case Kind::proxy:
        return nullptr;
    default: {
        Qt::WindowFlags flags = Qt::Widget;
        if (!w.is_child()) {
            flags = Qt::Window;
            if (w.owner) flags = (w.kind() == Kind::dialog ? Qt::Dialog : Qt::Tool);
            // A pop-up without a caption (a magnifying glass): no frame, above its owner, and
            // never the focus.
            if (w.kind() != Kind::dialog && (w.style & WS_POPUP) && !(w.style & WS_CAPTION))
                flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                        Qt::WindowDoesNotAcceptFocus;
        }
        auto* s = new SurfaceWidget(h, parent, flags);
        if (w.style & WS_HSCROLL) s->bars[0] = new QScrollBar(Qt::Horizontal, s);
        if (w.style & WS_VSCROLL) s->bars[1] = new QScrollBar(Qt::Vertical, s);
        for (int i = 0; i < 2; ++i) {
            QScrollBar* bar = s->bars[i];
            if (!bar) continue;
            bar->setFocusPolicy(Qt::NoFocus);
            int which = i == 0 ? SB_HORZ : SB_VERT;
            QObject::connect(bar, &QAbstractSlider::actionTriggered, [h, which, bar](int action) {
                WORD request = 0xFFFF;
                switch (action) {
                case QAbstractSlider::SliderSingleStepAdd:
                    request = SB_LINEDOWN;
                    break;
                case QAbstractSlider::SliderSingleStepSub:
                    request = SB_LINEUP;
                    break;
                case QAbstractSlider::SliderPageStepAdd:
                    request = SB_PAGEDOWN;
                    break;
                case QAbstractSlider::SliderPageStepSub:
                    request = SB_PAGEUP;
                    break;
                case QAbstractSlider::SliderToMinimum:
                    request = SB_TOP;
                    break;
                case QAbstractSlider::SliderToMaximum:
                    request = SB_BOTTOM;
                    break;
                case QAbstractSlider::SliderMove:
                    request = SB_THUMBTRACK;
                    break;
                default:
                    break;
                }
                if (request == 0xFFFF) return;
                int pos = bar->sliderPosition();
                // The program moves the bar (SetScrollInfo); Qt must not move it first.
                if (request != SB_THUMBTRACK) bar->setSliderPosition(GetScrollPos(h, which));
                post_native(
                    [h, which, request, pos] { input::scroll_bar(h, which, request, pos); });
            });
            QObject::connect(bar, &QAbstractSlider::sliderReleased, [h, which, bar] {
                int pos = bar->sliderPosition();
                post_native([h, which, pos] {
                    input::scroll_bar(h, which, SB_THUMBPOSITION, pos);
                    input::scroll_bar(h, which, SB_ENDSCROLL, 0);
                });
            });
        }
        return s;
    }
    }
}

void refresh_scroll(SurfaceWidget* s, Window& w) {
    for (int i = 0; i < 2; ++i) {
        QScrollBar* bar = s->bars[i];
        if (!bar) continue;
        const ScrollBar& b = i == 0 ? w.hbar : w.vbar;
        QSignalBlocker block(bar);
        int page = static_cast<int>(b.page);
        // Qt's maximum is the last position, Win32's the end of the content. For 0 to 99 with a
        // page of 10 the range is 0 to 90, the same rule as max_position in paint.cpp. The outer
        // std::max covers a page larger than the range.
        bar->setRange(b.min, std::max(b.min, b.max - std::max(page - 1, 0)));
        bar->setPageStep(std::max(1, page));
        bar->setSingleStep(5);
        // While the user holds the slider it stays under the pointer; the program's position is
        // shown at a refresh after the release.
        if (!bar->isSliderDown()) bar->setValue(b.pos);
    }
}

// Rebuilds the whole bar from the menu records, so a change to a single item needs no bookkeeping.
void refresh_menu(SurfaceWidget* s, Window& w) {
    Menu* bar = find_menu(w.menu);
    if (!bar) {
        delete s->menu_bar;
        // layout_parts tests this pointer, so it must not keep the deleted bar's address.
        s->menu_bar = nullptr;
        return;
    }
    if (!s->menu_bar) {
        s->menu_bar = new QMenuBar(s);
        // Keeps the bar inside the widget on every desktop, where layout_parts places it.
        s->menu_bar->setNativeMenuBar(false);
        s->menu_bar->show();
    }
    s->menu_bar->clear();
    HWND h = w.handle;
    // Calls itself for drop-downs, hence std::function. Exactly one of into and top is set: top
    // for the bar's own items, into for a drop-down. It captures by reference and is used during
    // this call only.
    std::function<void(QMenu*, QMenuBar*, const Menu&)> fill = [&](QMenu* into, QMenuBar* top,
                                                                   const Menu& m) {
        for (const MenuItem& item : m.items) {
            if (item.flags & MF_SEPARATOR) {
                // A separator directly on the bar has no drop-down to go into and is left out.
                if (into) into->addSeparator();
                continue;
            }
            if (item.popup) {
                Menu* sub = find_menu(item.popup);
                QMenu* menu =
                    into ? into->addMenu(menu_text(item.text)) : top->addMenu(menu_text(item.text));
                menu->setEnabled(!(item.flags & (MF_GRAYED | MF_DISABLED)));
                // When the drop-down's record is gone, the entry stays as an empty menu.
                if (sub) fill(menu, nullptr, *sub);
                continue;
            }
            QAction* a =
                into ? into->addAction(menu_text(item.text)) : top->addAction(menu_text(item.text));
            a->setEnabled(!(item.flags & (MF_GRAYED | MF_DISABLED)));
            // Qt ignores setChecked on an action that is not checkable, so this comes first; both
            // follow the same flag.
            a->setCheckable(item.flags & MF_CHECKED);
            a->setChecked(item.flags & MF_CHECKED);
            UINT id = static_cast<UINT>(item.id);
            QObject::connect(a, &QAction::triggered,
                             [h, id] { post_native([h, id] { input::choose_menu_item(h, id); }); });
        }
    };
    fill(nullptr, s->menu_bar, *bar);
    // The bar may be new, and a new bar has no geometry until the parts are laid out.
    s->layout_parts();
}

// Discards all actions and makes them anew from ToolbarState. The handlers capture the command
// number and not the ToolButton, whose vector may change before they run.
void refresh_toolbar(QToolBar* t, Window& w) {
    auto* s = std::get_if<ToolbarState>(&w.control);
    if (!s) return;
    t->clear();
    t->setIconSize(QSize(s->image_width, s->image_height));
    HWND h = w.handle;
    for (const ToolButton& b : s->buttons) {
        if (b.style & TBSTYLE_SEP) {
            t->addSeparator();
            continue;
        }
        QAction* a = t->addAction(QIcon(QPixmap::fromImage(strip_image(*s, b.image))), QString());
        a->setEnabled(b.state & TBSTATE_ENABLED);
        a->setVisible(!(b.state & TBSTATE_HIDDEN));
        // Must come before setChecked, which has no effect on an action that cannot be checked.
        a->setCheckable(b.style & TBSTYLE_CHECK);
        a->setChecked(b.state & TBSTATE_CHECKED);
        a->setToolTip(text_of(b.name));
        a->setStatusTip(text_of(b.name));
        int command = b.command;
        QObject::connect(a, &QAction::hovered, [h, command] {
            post_native([h, command] { input::hover_tool_button(h, command); });
        });
        QObject::connect(a, &QAction::triggered, [h, command] {
            post_native([h, command] { input::press_tool_button(h, command); });
        });
    }
}

void place(QWidget* q, Window& w) {
    RECT d = w.rect;
    if (w.is_child())
        if (Window* p = find_quiet(w.parent)) {
            // A child's rectangle counts from its parent's client area, but Qt counts from the
            // parent widget's corner. With insets of 2 and 42, a child at (10,10) goes to (12,52),
            // still in device pixels.
            RECT in = client_insets(*p);
            OffsetRect(&d, in.left, in.top);
        }
    QRect g = logical_rect(d.left, d.top, d.right, d.bottom);
    // A drop-down combo box's height covers its open list; closed it is one line high.
    if (auto* c = qobject_cast<QComboBox*>(q))
        g.setHeight(std::min(g.height(), c->sizeHint().height()));
    // Setting equal geometry again is avoided, so a refresh that moves nothing disturbs nothing.
    if (q->geometry() != g) q->setGeometry(g);
}

// The one way from a window record to its widget. The change bits choose which sections run, and
// several may be set at once. Signals that also fire for changes made by code are blocked, or the
// program's own update would come back as user input.
void refresh(HWND h, unsigned changes) {
    QWidget* q = widget_of(h);
    Window* w = find_quiet(h);
    if (!q || !w) return;
    using namespace win::backend;
    if (changes & geometry) {
        place(q, *w);
        // The children are placed again because their positions include this window's insets,
        // which can change with it.
        for (HWND c : w->children)
            if (QWidget* cq = widget_of(c))
                if (Window* cw = find_quiet(c)) place(cq, *cw);
        if (auto* s = dynamic_cast<SurfaceWidget*>(q)) s->layout_parts();
    }
    if (changes & (text | state)) {
        QString t = text_of(w->text);
        if (q->isWindow()) q->setWindowTitle(t);
        if (auto* b = qobject_cast<QAbstractButton*>(q)) {
            QString label = t;
            if (b->text() != label) b->setText(label);
            if (auto* s = std::get_if<ButtonState>(&w->control)) {
                QSignalBlocker block(b);
                // A push button must not be checkable, or a click would leave it pressed in. For
                // the others this has to precede setChecked.
                b->setCheckable(qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b));
                if (b->isCheckable()) b->setChecked(s->check == BST_CHECKED);
            }
        } else if (auto* g = qobject_cast<QGroupBox*>(q)) {
            g->setTitle(t);
        } else if (auto* l = qobject_cast<QLabel*>(q)) {
            QString plain = t;
            // A double "&" stands for a real one. It is parked as \x01 while the single marks are
            // removed, so "Save && &exit" becomes "Save & exit".
            plain.replace("&&", "\x01").remove('&').replace("\x01", "&");
            l->setText(plain);
        } else if (auto* e = qobject_cast<QLineEdit*>(q); e && w->kind() == Kind::edit) {
            // setText moves the cursor to the end, so it is skipped when the text already matches.
            // Without the test, the echo of each typed character would throw the cursor out of the
            // middle of the field.
            if (e->text() != t) e->setText(t);
            e->setReadOnly(w->style & ES_READONLY);
            // Only a real selection is applied; an empty range leaves the cursor where Qt has it.
            // This follows setText, which would drop the selection.
            if (auto* s = std::get_if<EditState>(&w->control); s && s->sel_end > s->sel_start)
                e->setSelection(s->sel_start, s->sel_end - s->sel_start);
        } else if (auto* pe = qobject_cast<QPlainTextEdit*>(q)) {
            QSignalBlocker block(pe);
            if (pe->toPlainText() != t) pe->setPlainText(t);
            pe->setReadOnly(w->style & ES_READONLY);
        } else if (auto* c = qobject_cast<QComboBox*>(q)) {
            auto* s = std::get_if<ComboState>(&w->control);
            QSignalBlocker block(c);
            QStringList items;
            for (const auto& i : s->items)
                items << text_of(i);
            QStringList now;
            for (int i = 0; i < c->count(); ++i)
                now << c->itemText(i);
            // The list is rebuilt only when it differs, so a mere change of selection leaves the
            // items alone.
            if (now != items) {
                c->clear();
                c->addItems(items);
            }
            c->setCurrentIndex(s->current);
            // This follows setCurrentIndex, which puts the chosen item's text into the edit field
            // and would overwrite typed text.
            if (c->isEditable() && c->currentText() != t) c->setEditText(t);
        } else if (auto* tb = qobject_cast<QToolBar*>(q)) {
            // A change of text alone does not touch the buttons, so they are not rebuilt for it.
            if (changes & state) refresh_toolbar(tb, *w);
        } else if (auto* tab = qobject_cast<QTabBar*>(q)) {
            auto* s = std::get_if<TabState>(&w->control);
            // The first tab added to an empty bar becomes current and emits currentChanged, which
            // would queue a tab_select that no user asked for.
            QSignalBlocker block(tab);
            // Existing tabs are reused: surplus ones go from the end, the rest are renamed,
            // missing ones are added. Five tabs with three labels lose the last two.
            while (tab->count() > static_cast<int>(s->labels.size()))
                tab->removeTab(tab->count() - 1);
            for (std::size_t i = 0; i < s->labels.size(); ++i) {
                if (static_cast<int>(i) >= tab->count())
                    tab->addTab(text_of(s->labels[i]));
                else
                    tab->setTabText(static_cast<int>(i), text_of(s->labels[i]));
            }
            tab->setCurrentIndex(s->current);
        }
        q->update();
    }
    if (changes & enabled) {
        q->setEnabled(w->enabled);
        // Qt disables a widget's child windows along with it, but an owned window (a modal
        // dialog over its disabled owner) keeps its own state, as in Win32.
        for (QWidget* c : q->findChildren<QWidget*>())
            if (c->isWindow())
                if (Window* cw = find_quiet(handle_of(c))) c->setEnabled(cw->enabled);
    }
    if (changes & visibility) {
        // Qt takes up a new modality only when the window is shown, so it is set before the show
        // calls below.
        if (q->isWindow() && w->kind() == Kind::dialog && w->dialog.modal)
            q->setWindowModality(Qt::ApplicationModal);
        if (!w->visible) {
            q->hide();
        } else if (q->isWindow() && w->iconic) {
            if (!q->isMinimized()) q->showMinimized();
        } else if (q->isWindow() && q->isMinimized()) {
            // A minimised window would stay minimised after setVisible, so restoring it needs
            // showNormal.
            q->showNormal();
        } else {
            q->setVisible(true);
        }
    }
    if (changes & menu)
        if (auto* s = dynamic_cast<SurfaceWidget*>(q)) refresh_menu(s, *w);
    if (changes & scroll)
        if (auto* s = dynamic_cast<SurfaceWidget*>(q)) refresh_scroll(s, *w);
    if (changes & focus) {
        // In an editable combo box the typing happens in its inner line edit, so that part takes
        // the focus.
        if (auto* c = qobject_cast<QComboBox*>(q); c && c->lineEdit())
            c->lineEdit()->setFocus();
        else
            q->setFocus(Qt::OtherFocusReason);
    }
}

int qt_message_box(HWND owner, const char* text, const char* caption, unsigned type) {
    // Untitled boxes are titled "Error", as the system titles them.
    if (caption == nullptr) caption = "Error";
    // The message is written out before the box opens, so it is on record even while nobody has
    // answered yet.
    std::fprintf(stderr, "%s: %s\n", caption, text ? text : "");
    // A program that handed us its request must not wait for our user.
    win::qt::reply_early(TRUE);
    return qtbox::run_message_box(widget_of(top_level(owner)),
                                  QString::fromLocal8Bit(text ? text : "").trimmed(),
                                  QString::fromLocal8Bit(caption), type);
}

} // namespace

namespace win::backend {

void initialize(int argc, char** argv) {
    if (!QApplication::instance()) {
        static int count = 1;
        static char name[] = "ovelo";
        static char* fallback[] = {name, nullptr};
        static std::vector<char*> args;
        if (argc > 0 && argv) {
            // The window layer places its windows itself: Qt would apply a -geometry to the
            // first window in its scaled units, twice the size asked for at ratio 2.
            for (int i = 0; i < argc; ++i) {
                if (i > 0 && (std::strcmp(argv[i], "-geometry") == 0 ||
                              std::strcmp(argv[i], "--geometry") == 0)) {
                    ++i;
                    continue;
                }
                args.push_back(argv[i]);
            }
            count = static_cast<int>(args.size());
            args.push_back(nullptr);
        } else {
            args.assign(fallback, fallback + 2);
            count = 1;
        }
        // Lives until the process ends: destroying it during exit would take the platform
        // plugin down under windows that still exist.
        new QApplication(count, args.data());
        // The windows' icon (_NET_WM_ICON on X11): the hicolor files beside the program,
        // installed with it in <prefix>/share/icons and laid out in a build tree.
        const std::string icons = runtime::own_tree_root() + "/share/icons/hicolor/";
        QIcon icon;
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
            icon.addFile(QString::fromStdString(icons + std::to_string(size) + "x" +
                                                std::to_string(size) + "/apps/ovelo.png"));
        if (!icon.availableSizes().isEmpty()) QApplication::setWindowIcon(icon);
    }
    QFontMetrics fm(QApplication::font());
    win::backend::Metrics& m = logical_metrics;
    m.char_width = std::max(1, fm.averageCharWidth());
    m.char_height = fm.height();
    m.dialog_base_x = std::max(
        1, (fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 + 1) /
               2);
    m.dialog_base_y = fm.height();
    m.scroll_bar = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    {
        QMenuBar probe;
        probe.addMenu("&File");
        m.menu_bar = probe.sizeHint().height();
        QTabBar tabs;
        tabs.addTab("Page");
        m.tab_bar = tabs.sizeHint().height();
    }
    m.status_bar = fm.height() + 8;
    ratio = qApp->devicePixelRatio() > 0 ? qApp->devicePixelRatio() : 1;
    metrics_value = m;
    metrics_value.scale = ratio;
    for (int win::backend::Metrics::*size :
         {&win::backend::Metrics::scroll_bar, &win::backend::Metrics::menu_bar,
          &win::backend::Metrics::status_bar, &win::backend::Metrics::status_text_margin,
          &win::backend::Metrics::status_part_gap, &win::backend::Metrics::tab_bar,
          &win::backend::Metrics::dialog_base_x, &win::backend::Metrics::dialog_base_y,
          &win::backend::Metrics::char_width, &win::backend::Metrics::char_height,
          &win::backend::Metrics::border, &win::backend::Metrics::client_edge})
        metrics_value.*size = std::max(1, to_device(m.*size));
    QString platform = QGuiApplication::platformName();
    // Without a display nobody could answer a box: keep the recording default.
    if (platform != "offscreen" && platform != "minimal")
        runtime::set_message_box_proc(qt_message_box);
}

const Metrics& metrics() {
    return metrics_value;
}

void screen_size(int* width, int* height) {
    QScreen* s = QGuiApplication::primaryScreen();
    // The available area leaves out panels and docks. Without a screen a fixed 1024 by 768 is
    // assumed.
    QRect r = s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
    *width = to_device(r.width());
    *height = to_device(r.height());
}

SIZE text_extent(const char* text, int count) {
    // Measures with the application font in Qt's units and rounds up after converting, so that a
    // text laid out by this size is not cut short by a fraction of a pixel.
    QFontMetrics fm(QApplication::font());
    return SIZE{static_cast<LONG>(
                    std::ceil(fm.horizontalAdvance(QString::fromLatin1(text, count)) * ratio)),
                static_cast<LONG>(std::ceil(fm.height() * ratio))};
}

// processEvents has no time limit when it waits, so a one-shot timer supplies the event that ends
// the wait. A negative timeout sets no timer and waits for a real event. It may return early, and
// the caller has to check what arrived. False means that there is no application to wait with.
bool wait_for_events(int timeout_ms) {
    if (!QApplication::instance()) return false;
    std::unique_ptr<QTimer> wake;
    if (timeout_ms >= 0) {
        wake = std::make_unique<QTimer>();
        wake->setSingleShot(true);
        wake->start(timeout_ms);
    }
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return true;
}

void process_events() {
    if (QApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void window_created(HWND hwnd) {
    Window* w = find_quiet(hwnd);
    if (!w) return;
    QWidget* q = make_widget(*w);
    if (!q) return;
    // Entered before place and refresh, because refresh finds the widget through this table.
    widgets[hwnd] = q;
    if (!w->is_child()) win::qt::start_server();
    place(q, *w);
    q->hide();
    // Visibility and menu are not among these bits: the widget stays hidden until a visibility
    // change is reported.
    refresh(hwnd, text | state | enabled | scroll);
}

void window_destroyed(HWND hwnd) {
    auto it = widgets.find(hwnd);
    if (it == widgets.end()) return;
    if (QWidget* q = it->second.data()) {
        q->hide();
        // This can run while Qt is still inside one of the widget's own handlers, for instance
        // from work started by a repaint, so deletion is put off. flush carries it out.
        q->deleteLater();
    }
    widgets.erase(it);
}

void window_changed(HWND hwnd, unsigned changes) {
    refresh(hwnd, changes);
}

void surface_changed(HWND hwnd, const RECT& r) {
    // Only surface widgets show the bitmap. The cast also turns a missing widget into null, so
    // controls and windows without a widget end here.
    auto* s = dynamic_cast<SurfaceWidget*>(widget_of(hwnd));
    if (!s) return;
    QPoint o = s->client_offset();
    // The rectangle arrives in client pixels and is moved by the insets into the widget's pixels
    // before it is converted outward. Several updates may be merged by Qt into one paint.
    QRect changed(r.left + o.x(), r.top + o.y(), r.right - r.left, r.bottom - r.top);
    if (!changed.isEmpty()) s->update(logical_cover(changed, true));
}

void show_now(HWND hwnd) {
    if (QWidget* q = widget_of(hwnd)) {
        // repaint draws now instead of when events are next handled, and the call below passes the
        // result to the window system. User input is held back, so no key or click is taken in
        // while the caller is in the middle of its work.
        q->repaint();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

void flush() {
    // Widgets of destroyed windows go here: without Qt's own event loop running, nothing else
    // would ever delete them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Nothing else: every change of a surface is reported where it is made (EndPaint,
    // ReleaseDC, ScrollWindowEx, erasing) and shows only that rectangle. Repainting whole
    // windows here after every message cost a page turn two or three full-window transfers.
}

bool request_activation(HWND hwnd) {
    QWidget* q = widget_of(hwnd);
    // A hidden window cannot be activated, and a child has no activation of its own; false tells
    // the caller that nothing was asked of the window system.
    if (!q || !q->isWindow() || !q->isVisible()) return false;
    q->raise();
    q->activateWindow();
    return true;
}

void beep() {
    QApplication::beep();
}

void set_cursor(unsigned idc) {
    // The wait cursor while working, the hand over a link; the arrow is the windows' own.
    if (idc == 32514 || idc == 32649) {
        Qt::CursorShape shape = idc == 32514 ? Qt::WaitCursor : Qt::PointingHandCursor;
        if (!cursor_overridden)
            QApplication::setOverrideCursor(shape);
        else if (QApplication::overrideCursor() == nullptr ||
                 QApplication::overrideCursor()->shape() != shape)
            QApplication::changeOverrideCursor(shape);
        cursor_overridden = true;
    } else if (cursor_overridden) {
        QApplication::restoreOverrideCursor();
        cursor_overridden = false;
    }
}

void modal_started(HWND) {
    // As with message boxes, a program waiting for our answer is released before the dialog starts
    // to wait for the user.
    win::qt::reply_early(TRUE);
}
void modal_left_open(HWND, const std::string&, bool) {}
bool modal_scripted(HWND) {
    return false;
}

bool choose_open_file(const OPENFILENAME& ofn, std::string* path) {
    win::qt::reply_early(TRUE);
    QStringList filters;
    if (ofn.lpstrFilter)
        for (const char* p = ofn.lpstrFilter; *p;) {
            QString description = QString::fromLocal8Bit(p);
            p += std::strlen(p) + 1;
            QString patterns = QString::fromLocal8Bit(p);
            p += std::strlen(p) + 1;
            patterns.replace(';', ' ').replace("*.*", "*");
            filters << description + " (" + patterns + ")";
        }
    QString selected;
    // The index counts from 1, and 0 means no choice; an index beyond the list is ignored as well.
    if (ofn.nFilterIndex >= 1 && static_cast<int>(ofn.nFilterIndex) <= filters.size())
        selected = filters[static_cast<int>(ofn.nFilterIndex) - 1];
    QString dir = ofn.lpstrInitialDir && *ofn.lpstrInitialDir
                      ? QString::fromLocal8Bit(ofn.lpstrInitialDir)
                      : QDir::currentPath();
    QString chosen = QFileDialog::getOpenFileName(
        widget_of(top_level(ofn.hwndOwner)),
        ofn.lpstrTitle ? QString::fromLocal8Bit(ofn.lpstrTitle) : QString(), dir,
        filters.join(";;"), &selected);
    // Qt returns an empty name when the user cancels, and path is then left untouched.
    if (chosen.isEmpty()) return false;
    *path = chosen.toLocal8Bit().toStdString();
    return true;
}

void set_clipboard_text(const std::string& text) {
    QApplication::clipboard()->setText(
        QString::fromUtf8(text.data(), static_cast<int>(text.size())));
}

bool shell_open(const char* file) {
    QUrl url = QUrl::fromUserInput(QString::fromLocal8Bit(file), QDir::currentPath(),
                                   QUrl::AssumeLocalFile);
    // Qt reports success once the opener has started, also when it then finds no program for
    // the file: wait a little for its verdict. An opener still running has found one.
    // The opener is looked up as every program is (never in the current directory).
    std::string xdg_open = runtime::resolve_program("xdg-open");
    if (xdg_open.empty() || xdg_open.front() != '/') return QDesktopServices::openUrl(url);
    auto* opener = new QProcess(qApp);
    QObject::connect(opener, &QProcess::finished, opener, &QObject::deleteLater);
    opener->start(QString::fromLocal8Bit(xdg_open), {url.toString()}, QIODevice::NotOpen);
    if (!opener->waitForStarted(2000)) {
        opener->deleteLater();
        return false;
    }
    if (!opener->waitForFinished(3000)) return true;
    return opener->exitStatus() == QProcess::NormalExit && opener->exitCode() == 0;
}

// Locks, the search for other programs' windows and messages to them are not Qt widget work; from
// here on the calls are handed to win::qt unchanged.
HANDLE create_lock(const char* name, bool* existed) {
    return win::qt::create_lock(name, existed);
}
bool release_lock(HANDLE lock) {
    return win::qt::release_lock(lock);
}

bool find_remote_window(const char* class_name, const char* title, std::string* address, RECT* rect,
                        const std::string& after) {
    return win::qt::find_remote_window(class_name, title, address, rect, after);
}

LRESULT send_remote(const std::string& address, UINT message, WPARAM wParam, LPARAM lParam) {
    return win::qt::send_remote(address, message, wParam, lParam);
}

} // namespace win::backend
