#!/bin/sh
# SPDX-License-Identifier: MIT
# Page turns in the real window: ovelo (Qt backend) under Xvfb on the benchmark's 50-page
# document at shrink 3, the whole visible page in the window; Space pressed N times (and b as
# many), each after the last turn settled. With OVELO_TURN_TIMES the window writes, for every
# repaint after a key press, the milliseconds from the key press to the pixels handed to the
# X server; the last repaint per key is the turn. Prints the median and the 90th percentile.
#
#   bench/page_turn_timing.sh [BUILD_DIR [TURNS [EXTRA OVELO OPTIONS...]]]
set -eu
build=$(cd "${1:-build}" && pwd)
turns=${2:-40}
[ $# -gt 2 ] && shift 2 || set --
tree=$build/tree
doc=$build/bench-tmp/doc.dvi
if [ ! -f "$doc" ]; then
    echo "no $doc: run build/bench/render_bench once first (it writes the document)" >&2
    exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[ -n "${KEEP:-}" ] && trap - EXIT
display=:$((200 + $$ % 500))
Xvfb "$display" -screen 0 1280x1024x24 >/dev/null 2>&1 &
xvfb=$!
sleep 1
export DISPLAY=$display HOME=$work XDG_CACHE_HOME=$work XDG_RUNTIME_DIR=$work
export TEXMFVAR=$build/texmf-var TEXMFCNF=$tree/cfg: OVELO_TURN_TIMES=1
unset QT_QPA_PLATFORM
"$tree/bin/ovelo" -geometry 1280x1000+0+0 -s 3 "$@" "$doc" 2>>"$work/err" &
viewer=$!
window=
for _ in $(seq 1 100); do
    window=$(xdotool search --onlyvisible --name "Ovelo:  doc" 2>/dev/null | head -1) && [ -n "$window" ] && break
    sleep 0.1
done
xdotool windowfocus --sync "$window"
sleep 1
: >"$work/turns"
i=0
while [ "$i" -lt "$turns" ]; do
    for key in space b; do
        echo mark >>"$work/err"
        xdotool key "$key"
        sleep 0.25
    done
    i=$((i + 1))
done
xdotool key q
wait "$viewer" 2>/dev/null || true
kill "$xvfb" 2>/dev/null || true
# The last "turn" line before each mark (and at the end) belongs to one key.
awk '/^mark/ { if (last != "") print last; last = "" } /^turn / { last = $2 } END { if (last != "") print last }' \
    "$work/err" | sort -n >"$work/turns"
count=$(wc -l <"$work/turns")
median=$(awk -v n="$count" 'NR == int((n + 1) / 2) { print }' "$work/turns")
p90=$(awk -v n="$count" 'NR == int(n * 0.9 + 0.5) { print }' "$work/turns")
echo "page turns: $count, median $median ms, 90th percentile $p90 ms"
