#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# CI's fuzzing step: builds every fuzz target (each fuzz/NAME_fuzzer.cpp is the CMake target
# NAME_fuzzer) with clang, then runs each for SECONDS (default 60) from its committed seeds in
# fuzz/corpus/NAME, two at a time. Fails when any target reports a crash, a hang (an input
# over 20 s of processor time or 25 s of wall time), a leak, undefined behaviour or an
# out-of-memory; the finding is in
# BUILD_DIR/fuzz-artifacts/NAME/ and the run's log in BUILD_DIR/fuzz-logs/NAME.log.
#   fuzz/ci.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build-fuzz}
seconds=${2:-60}
jobs=${FUZZ_JOBS:-2}

targets=()
for source in "$here"/*_fuzzer.cpp; do
    name=$(basename "$source" .cpp)
    targets+=("${name%_fuzzer}")
done

cmake -S "$here/.." -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOVELO_FUZZ=ON \
    -DOVELO_BUILD_BENCH=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]/%/_fuzzer}"

build=$(cd "$build" && pwd)
mkdir -p "$build/fuzz-logs"
# Each run starts from the committed seeds only, so CI runs are alike.
rm -rf "$build/fuzz-corpus"
failed=()
running=()
names=()
finish_one() {
    local pid=${running[0]} name=${names[0]}
    running=("${running[@]:1}")
    names=("${names[@]:1}")
    if wait "$pid"; then
        echo "fuzz $name: $(grep -Eo '^#[0-9]+' "$build/fuzz-logs/$name.log" | tail -1 | tr -d '#') runs, no finding"
    else
        echo "fuzz $name: FINDING, see $build/fuzz-logs/$name.log" >&2
        grep -E "^(==[0-9]+==ERROR|SUMMARY|artifact_prefix|.*runtime error)" \
            "$build/fuzz-logs/$name.log" >&2 || true
        failed+=("$name")
    fi
}
for name in "${targets[@]}"; do
    [ "${#running[@]}" -lt "$jobs" ] || finish_one
    # The outer limit catches a run that stops answering altogether.
    timeout -k 10 $((seconds + 120)) "$here/run.sh" "$build" "$name" "$seconds" \
        >"$build/fuzz-logs/$name.log" 2>&1 &
    running+=("$!")
    names+=("$name")
done
while [ "${#running[@]}" -gt 0 ]; do finish_one; done
if [ "${#failed[@]}" -gt 0 ]; then
    echo "fuzzing found something in: ${failed[*]}" >&2
    exit 1
fi
