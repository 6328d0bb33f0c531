#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Renders the hicolor PNGs from the hand-drawn SVGs (rsvg-convert, from librsvg2-bin).
# Run after changing an SVG and commit the PNGs with it.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "$size"
  for icon in ovelo quillet; do
    rsvg-convert -w "$size" -h "$size" "$icon.svg" -o "$size/$icon.png"
  done
done
