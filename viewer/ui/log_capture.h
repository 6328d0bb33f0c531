// SPDX-License-Identifier: MIT
// What the viewer writes to its standard streams, kept for the log window.
//
// start_log_capture puts a pipe in front of standard output and standard error; a reader
// thread copies everything to the original streams unchanged and keeps the last part of it.
// Only the windowed program starts it: tests and ovelo-render keep their plain streams.
#pragma once

#include <string>

void start_log_capture();
// Flushes and puts the original streams back (also run at exit).
void stop_log_capture();
// What was written so far (at most the last 256 KiB).
std::string captured_log();
