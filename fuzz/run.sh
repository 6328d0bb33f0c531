#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs one fuzz target for a while from its committed seeds (fuzz/corpus/TARGET) and the corpus
# the runs grow (BUILD_DIR/fuzz-corpus/TARGET). Crashes, hangs, leaks and memory blow-ups land
# in BUILD_DIR/fuzz-artifacts/TARGET/ and end the run with a non-zero status.
#   fuzz/run.sh BUILD_DIR TARGET SECONDS [libFuzzer options...]
# TARGET is the name of a fuzz/TARGET_fuzzer.cpp (dvi, pk, vf, bmp, special, reload, synctex,
# latex_log, fontmap, encoding, tfm, ...). A long run on three cores, counting executions
# until SECONDS are up:
#   fuzz/run.sh build-fuzz dvi 36000 -fork=3
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
target=$2
seconds=$3
shift 3
mkdir -p "$build/fuzz-corpus/$target" "$build/fuzz-artifacts/$target" "$here/corpus/$target"
# A small quarantine: the default 256 MB alone would take half of the memory limit.
export ASAN_OPTIONS="quarantine_size_mb=32${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$here/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
# Undefined behaviour ends the run like a crash, so it is saved and reported.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
# The viewer's messages would fill the log; libFuzzer's own lines stay. With -fork=N a
# timeout or out-of-memory in a worker ends the run too, as a crash does.
# An input over 20 s of processor time aborts in the harness (fuzz/cpu_limit.h); -timeout
# counts wall time, so a campaign that is paused with SIGSTOP passes a longer one after these
# options.
exec "$build/fuzz/${target}_fuzzer" -max_total_time="$seconds" -timeout=25 \
    -malloc_limit_mb=512 -rss_limit_mb=2048 -ignore_timeouts=0 -ignore_ooms=0 \
    -close_fd_mask=3 -artifact_prefix="$build/fuzz-artifacts/$target/" "$@" \
    "$build/fuzz-corpus/$target" "$here/corpus/$target"
