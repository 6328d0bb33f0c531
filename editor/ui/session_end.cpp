/*
 * Turns SIGTERM and SIGHUP into ordinary event-loop work by way of a non-blocking pipe. on_signal
 * writes one byte, the notifier wakes on_readable in the loop, and that saves through target
 * before it calls ending or end_by. end_with_session installs the handlers last, when the pipe and
 * the notifier they depend on exist.
 */
#include "editor/ui/session_end.h"

#include "editor/ui/main_frame.h"
#include "editor/ui/ui_support.h"

#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

int signal_pipe[2] = {-1, -1};
std::unique_ptr<QSocketNotifier> notifier;
QPointer<CMainFrame> target;
std::function<void(int)> ending;

void on_signal(int signal) {
    // write may change errno, and the interrupted code must find its own value again.
    int saved = errno;
    unsigned char number = static_cast<unsigned char>(signal);
    // A full pipe already holds a signal that will be seen.
    [[maybe_unused]] ssize_t n = write(signal_pipe[1], &number, 1);
    errno = saved;
}

void end_by(int signal) {
    // With the default action back, raise ends the process by the signal itself, and the parent
    // sees that. _exit covers a raise that returns: SIGTERM, 15, then gives 143.
    std::signal(signal, SIG_DFL);
    raise(signal);
    _exit(128 + signal);
}

void on_readable() {
    unsigned char number = 0;
    if (read(signal_pipe[0], &number, 1) != 1) return;
    if (target) {
        target->autosave();
        quillet_ui::sync_settings_profile();
    }
    (ending ? ending : end_by)(number);
}

} // namespace

void end_with_session(CMainFrame* frame, std::function<void(int)> end) {
    target = frame;
    ending = std::move(end);
    if (notifier) return;
    if (pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    notifier = std::make_unique<QSocketNotifier>(signal_pipe[0], QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), on_readable);
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}
