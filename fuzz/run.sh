#!/bin/sh
# Runs one fuzz target for a while over its corpus (BUILD_DIR/fuzz-corpus/TARGET, grown by the
# run) and its seeds (BUILD_DIR/fuzz-seeds/TARGET, made by make_seeds.sh when missing).
# Crashes, hangs and memory blow-ups land in BUILD_DIR/fuzz-artifacts/TARGET/.
#   fuzz/run.sh BUILD_DIR TARGET SECONDS [libFuzzer options...]
# TARGET is dvi, pk, vf, bmp or special.
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
target=$2
seconds=$3
shift 3
[ -d "$build/fuzz-seeds" ] || "$here/make_seeds.sh" "$build" "$build/fuzz-seeds" >/dev/null
mkdir -p "$build/fuzz-corpus/$target" "$build/fuzz-artifacts/$target"
# Full stacks on allocation, so the path library's own leaks match the suppressions.
export LSAN_OPTIONS="suppressions=$here/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export ASAN_OPTIONS="fast_unwind_on_malloc=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
exec "$build/fuzz/${target}_fuzzer" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=512 \
    -close_fd_mask=3 -artifact_prefix="$build/fuzz-artifacts/$target/" "$@" \
    "$build/fuzz-corpus/$target" "$build/fuzz-seeds/$target"
