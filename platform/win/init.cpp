// SPDX-License-Identifier: MIT
// Setting the layer up once: the backend, the drawing-context seam of platform/gdi, the
// display's capabilities and the predefined classes.
#include "platform/win/backend.h"
#include "platform/win/model.h"

namespace win::detail {

void install_dc_provider();

namespace {

bool initialized = false;

void start(int argc, char** argv) {
    initialized = true;
    backend::initialize(argc, argv);
    install_dc_provider();
    gdi::DisplayCaps caps = gdi::display_caps();
    backend::screen_size(&caps.width, &caps.height);
    gdi::set_display_caps(caps);
    register_builtin_classes();
}

} // namespace

void ensure_initialized() {
    if (!initialized) start(0, nullptr);
}

} // namespace win::detail

void win::initialize(int argc, char** argv) {
    if (!detail::initialized) detail::start(argc, argv);
}
