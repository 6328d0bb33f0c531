// SPDX-License-Identifier: MIT
// ovelo: the DVI previewer in a window.
#include "platform/runtime/env.h"
#include "platform/win/win.h"
#include "viewer/config/options.h"
#include "viewer/core/util/util.h"
#include "viewer/ui/log_capture.h"
#include "viewer/ui/source_sync.h"
#include "viewer/ui/winmain.h"

int main(int argc, char** argv) {
    end_on_memory_exhausted();
    // -help and -version print and end before anything needs a display.
    print_information_if_asked(argc, argv);
    // Programs are started only from absolute directories, never the document's.
    runtime::keep_absolute_path_directories();
    // The log window shows what the viewer writes to its standard streams.
    start_log_capture();
    win::initialize(argc, argv);
    // A position in the TeX source to show; the viewer's own options never see it.
    take_source_option(argc, argv);
    return WinMain(GetModuleHandle(nullptr), nullptr, argc, argv, SW_SHOWNORMAL);
}
