// SPDX-License-Identifier: MIT
// Quillet, the TeX source editor.
#include "editor/ui/quillet_app.h"
#include "platform/runtime/env.h"

#include <cstdio>
#include <cstring>

namespace {

// --help and --version answer on standard output before any window (or display) is needed.
bool print_information_if_asked(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::printf("Usage: quillet [+LINE] [FILE]\n"
                        "Edit a TeX source, run TeX on it, go to the lines its errors name and\n"
                        "preview the result with ovelo.\n"
                        "\n"
                        "  +LINE      put the cursor on that line of FILE\n"
                        "  --help     this text\n"
                        "  --version  the program's version\n"
                        "\n"
                        "A second quillet hands its file and line to the one already running.\n");
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("quillet (ovelo) %s\n"
                        "There is NO warranty, to the extent permitted by law. You may\n"
                        "redistribute copies of quillet under the terms of the MIT License\n"
                        "(the file LICENSE with its sources).\n",
                        OVELO_VERSION);
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (print_information_if_asked(argc, argv)) return 0;
    // Programs are started only from absolute directories, never the document's.
    runtime::keep_absolute_path_directories();
    CQuilletApp app(argc, argv);
    return app.run();
}
