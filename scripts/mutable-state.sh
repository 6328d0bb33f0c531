#!/bin/sh
# SPDX-License-Identifier: MIT
# Counts the mutable data and bss symbols (variables that live for the whole process) of the
# drawing libraries, which pages drawn on several threads must not share by accident.
# Constants, vtables, typeinfo and guard variables are not counted.
#   scripts/mutable-state.sh [BUILD_DIR] [--list]
# BUILD_DIR defaults to build; --list also prints each symbol under its library.
set -eu
build=build
list=false
for arg in "$@"; do
    case "$arg" in
    --list) list=true ;;
    *) build=$arg ;;
    esac
done
total=0
for lib in core raster specials; do
    archive="$build/viewer/$lib/libviewer_$lib.a"
    if [ ! -f "$archive" ]; then
        echo "$0: $archive not found (build first)" >&2
        exit 1
    fi
    symbols=$(nm -C "$archive" | awk '$2 ~ /^[bBdD]$/ { $1 = ""; $2 = ""; sub(/^  /, ""); print }' |
        grep -v -e '^guard variable for' -e '^vtable for' -e '^typeinfo' -e '^VTT for' |
        sort -u)
    count=$(printf '%s\n' "$symbols" | grep -c . || true)
    total=$((total + count))
    printf '%-18s %4d\n' "viewer/$lib" "$count"
    if $list; then printf '%s\n' "$symbols" | sed 's/^/    /'; fi
done
printf '%-18s %4d\n' "all three" "$total"
