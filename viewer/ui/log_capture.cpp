// SPDX-License-Identifier: MIT
#include "viewer/ui/log_capture.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

// Sends standard output and standard error through two pipes and keeps a copy of the text.
// start_log_capture redirects the descriptors and starts a thread in copy_streams, which writes
// each chunk to the original stream and appends it to log_text under log_mutex. stop_log_capture
// restores the descriptors, which lets the thread finish, and joins it.
constexpr std::size_t log_limit = 256 * 1024;

std::mutex log_mutex;
std::string log_text;
std::thread reader;
bool capturing = false;
int original_fd[2] = {-1, -1}; // stdout, stderr
int pipe_read[2] = {-1, -1};

void keep(const char* data, std::size_t n) {
    std::lock_guard<std::mutex> lock(log_mutex);
    log_text.append(data, n);
    // Drops the oldest bytes, so the kept text may begin in the middle of a line.
    if (log_text.size() > log_limit) log_text.erase(0, log_text.size() - log_limit);
}

void write_all(int fd, const char* data, ssize_t n) {
    while (n > 0) {
        ssize_t w = write(fd, data, static_cast<std::size_t>(n));
        // On an error the rest of the chunk is given up, but the caller still keeps it in the log.
        if (w <= 0) return;
        data += w;
        n -= w;
    }
}

void copy_streams() {
    pollfd fds[2] = {{pipe_read[0], POLLIN, 0}, {pipe_read[1], POLLIN, 0}};
    int open_count = 2;
    char buffer[4096];
    while (open_count > 0) {
        if (poll(fds, 2, -1) < 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                close(fds[i].fd);
                // poll skips negative descriptors, so the other stream goes on alone.
                fds[i].fd = -1;
                --open_count;
                continue;
            }
            write_all(original_fd[i], buffer, n);
            keep(buffer, static_cast<std::size_t>(n));
        }
    }
}

} // namespace

void start_log_capture() {
    if (capturing) return;
    int fds[2][2];
    if (pipe(fds[0]) != 0) return;
    if (pipe(fds[1]) != 0) {
        close(fds[0][0]);
        close(fds[0][1]);
        return;
    }
    // Text buffered before the switch goes to the original streams, not into the log.
    std::fflush(stdout);
    std::fflush(stderr);
    for (int i = 0; i < 2; ++i) {
        original_fd[i] = dup(i + 1);
        dup2(fds[i][1], i + 1);
        // Descriptor i + 1 must be the pipe's only write end here, or the reader would not see its
        // end on stopping.
        close(fds[i][1]);
        pipe_read[i] = fds[i][0];
    }
    capturing = true;
    reader = std::thread(copy_streams);
    // A thread still joinable when `reader` is destroyed would terminate the program.
    std::atexit(stop_log_capture);
}

void stop_log_capture() {
    if (!capturing) return;
    capturing = false;
    // Flushed while the pipes are in place, so the last buffered text reaches the log too.
    std::fflush(stdout);
    std::fflush(stderr);
    // Putting the originals back closes the pipes' last write ends: the reader drains and ends.
    for (int i = 0; i < 2; ++i) {
        dup2(original_fd[i], i + 1);
        close(original_fd[i]);
    }
    if (reader.joinable()) reader.join();
}

std::string captured_log() {
    std::lock_guard<std::mutex> lock(log_mutex);
    return log_text;
}
