#!/bin/sh
# Runs one fuzz target for a while over its corpus (BUILD_DIR/fuzz-corpus/TARGET, grown by the
# run) and its seeds (BUILD_DIR/fuzz-seeds/TARGET, made by make_seeds.sh when missing).
# Crashes, hangs and memory blow-ups land in BUILD_DIR/fuzz-artifacts/TARGET/.
#   fuzz/run.sh BUILD_DIR TARGET SECONDS [libFuzzer options...]
# TARGET is dvi, pk, vf, bmp, special, reload, synctex, latex_log, fontmap, encoding or
# tfm.
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
target=$2
seconds=$3
shift 3
[ -d "$build/fuzz-seeds" ] || "$here/make_seeds.sh" "$build" "$build/fuzz-seeds" >/dev/null
mkdir -p "$build/fuzz-corpus/$target" "$build/fuzz-artifacts/$target"
# A small quarantine: the default 256 MB alone would take half of the memory limit.
export ASAN_OPTIONS="quarantine_size_mb=32${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$here/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
# Undefined behaviour ends the run like a crash, so it is saved and reported.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
# One allocation over 512 MB counts as a blow-up. The whole process may grow further: in runs
# of many minutes the sanitizer runtime's own bookkeeping passes 512 MB, which no single input
# reproduces (each stays under 100 MB when run alone).
exec "$build/fuzz/${target}_fuzzer" -max_total_time="$seconds" -timeout=5 \
    -malloc_limit_mb=512 -rss_limit_mb=2048 \
    -close_fd_mask=3 -artifact_prefix="$build/fuzz-artifacts/$target/" "$@" \
    "$build/fuzz-corpus/$target" "$build/fuzz-seeds/$target"
