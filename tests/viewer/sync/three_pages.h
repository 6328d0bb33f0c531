// SPDX-License-Identifier: MIT
// The latex document both search tests use: three pages, one known word on each numbered line.
#pragma once

namespace sync_fixture {

const char* const three_pages = R"(\documentclass{article}
\pagestyle{empty}
\begin{document}
Alpha

Bravo
\newpage
Charlie
\newpage
Delta

Echo

Foxtrot
\end{document}
)";

// The ink rectangle of one text line (page or client pixels, as the test measures it).
struct Ink {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};

} // namespace sync_fixture
