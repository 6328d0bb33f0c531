#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Typesets examples/sample.tex into the build directory and opens it in ovelo. Without a
# display (or before the viewer is built) the first page is rendered to PNG instead.
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
tree="$root/$build/tree"
out="$root/$build/sample"
mkdir -p "$out"
export TEXMFCNF="$tree/cfg:"
(cd "$out" && latex -interaction=nonstopmode "$root/examples/sample.tex" > latex.log) || {
  echo "latex failed, see $out/latex.log" >&2; exit 1; }
if [ -x "$tree/bin/ovelo" ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$tree/bin/ovelo" "$out/sample.dvi"
elif [ -x "$tree/bin/ovelo" ] && command -v xvfb-run > /dev/null && [ -n "${OVELO_HEADLESS_OK:-}" ]; then
  exec xvfb-run -a "$tree/bin/ovelo" "$out/sample.dvi"
elif [ -x "$tree/bin/ovelo-render" ]; then
  "$tree/bin/ovelo-render" --output "$out/sample-%d.png" "$out/sample.dvi"
  echo "no display: wrote $out/sample-1.png"
else
  echo "the viewer is not built yet; the DVI file is $out/sample.dvi"
fi
