// SPDX-License-Identifier: MIT
#include "viewer/core/draw_context.h"

namespace {
// Per thread, so that pages drawn on several threads each see their own drawing.
thread_local DrawContext* innermost_drawing = nullptr;
} // namespace

DrawContext* drawing_on_this_thread() {
    return innermost_drawing;
}

DrawingScope::DrawingScope(DrawContext& context) : outer_(innermost_drawing) {
    innermost_drawing = &context;
}

DrawingScope::~DrawingScope() {
    innermost_drawing = outer_;
}
