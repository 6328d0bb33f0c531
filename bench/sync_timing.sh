#!/bin/sh
# SPDX-License-Identifier: MIT
# Forward and inverse search end to end on a real X display, on the 50-page document of
# sync_bench, for pages 10, 25, 40 and 50:
#   forward: from Ctrl+J in Quillet (caret in the page's first paragraph) to the viewer's
#            window showing the red mark;
#   inverse: from Ctrl + click in the middle of that mark's box (once the mark has gone) to
#            Quillet's window showing the line (its view scrolls there from the top).
# The windows are read with xwd every 30-50 ms, so each figure is an upper bound by that much.
#   bench/sync_timing.sh BUILD_DIR [ROUNDS]      (DISPLAY names a running X server, e.g. Xvfb)
set -e
build=$(cd "$1" && pwd)
rounds=${2:-3}
[ -n "$DISPLAY" ] || { echo "DISPLAY is not set" >&2; exit 1; }
"$build/bench/sync_bench" --benchmark_filter=ForwardQueryAgain >/dev/null 2>&1
run=$(mktemp -d)
export XDG_RUNTIME_DIR=$run HOME=$run TEXMFVAR=$build/texmf-var TEXMFCNF=$build/tree/cfg:
cd "$build/bench-tmp/sync"
"$build/tree/bin/quillet" doc.tex >/dev/null 2>&1 &
editor=$!
"$build/tree/bin/ovelo" -single -s 3 -geometry 800x1000+420+0 doc.dvi >/dev/null 2>&1 &
viewer=$!
trap 'kill $editor $viewer 2>/dev/null; rm -rf "$run"' EXIT
sleep 3
python3 - "$(xdotool search --pid $editor --onlyvisible | head -1)" \
  "$(xdotool search --pid $viewer --onlyvisible | head -1)" "$rounds" <<'PY'
import subprocess, sys, time
quillet, ovelo, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])

def x(*args):
    subprocess.run(["xdotool", *args], check=True)

def grab(window):
    image = subprocess.run(["xwd", "-silent", "-id", window], capture_output=True).stdout
    header = int.from_bytes(image[0:4], "big")
    width = int.from_bytes(image[16:20], "big")
    line = int.from_bytes(image[48:52], "big")
    colours = int.from_bytes(image[76:80], "big")
    return image[header + 12 * colours:], width, line

def red_box(window):
    pixels, width, line = grab(window)
    rows = len(pixels) // line
    found = None
    # The page only: the tool bar's images and the status bar stay out.
    at = pixels.find(b"\x00\x00\xff", 60 * line, (rows - 40) * line)
    while at >= 0:
        if at % 4 == 0:
            px, py = (at % line) // 4, at // line
            found = (px, py) if found is None else found
            last = (px, py)
        at = pixels.find(b"\x00\x00\xff", at + 4 - at % 4, (rows - 40) * line)
    return None if found is None else (found, last)

def window_origin(window):
    info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
    get = lambda key: int(info.split(key)[1].split()[0])
    return get("Absolute upper-left X:"), get("Absolute upper-left Y:")

for _ in range(rounds):
    for page in (10, 25, 40, 50):
        line = 4 + (page - 1) * 12
        x("windowfocus", "--sync", quillet)
        x("key", "ctrl+Home")
        x("key", "--delay", "0", "--repeat", str(line - 1), "Down")
        time.sleep(2)
        start = time.monotonic()
        x("key", "ctrl+j")
        box = None
        while box is None and time.monotonic() - start < 5:
            box = red_box(ovelo)
        forward = 1000 * (time.monotonic() - start)
        if box is None:
            print(f"page {page}: no mark within 5 s")
            continue
        time.sleep(2)  # the mark goes
        x("windowfocus", "--sync", quillet)
        x("key", "ctrl+Home")
        time.sleep(0.5)
        before = grab(quillet)[0]
        (left, top), (right, bottom) = box
        ox, oy = window_origin(ovelo)
        x("mousemove", str(ox + (left + right) // 2), str(oy + (top + bottom) // 2))
        start = time.monotonic()
        x("keydown", "ctrl", "click", "1", "keyup", "ctrl")
        while grab(quillet)[0] == before and time.monotonic() - start < 5:
            pass
        inverse = 1000 * (time.monotonic() - start)
        print(f"page {page}: forward {forward:.0f} ms, inverse {inverse:.0f} ms")
PY
