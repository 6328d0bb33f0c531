// SPDX-License-Identifier: MIT
// Quillet, the TeX source editor.
#include "editor/ui/quillet_app.h"

int main(int argc, char** argv) {
    CQuilletApp app(argc, argv);
    return app.run();
}
