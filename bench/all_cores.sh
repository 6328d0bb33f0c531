#!/bin/sh
# SPDX-License-Identifier: MIT
# All cores against one: ovelo-render over a 500-page document (the body of render_bench's
# 50-page document ten times over) at shrink 3 in grey, `--jobs 1` against the default (one
# worker per core), RUNS times each in turn; prints the median wall times and their ratio.
# `--jobs 1` draws on one thread and writes on another, so it is also timed held to a single
# core (taskset), the speed-up over one core.
#
# Then the machine's own limit for the same work: a share of the pages (1/cores of them) drawn
# by a `--jobs 1` process held to one core, alone, and then as many such processes at once as
# there are cores, each on its own core with its own share (each reads the document and loads
# its fonts itself). How much longer a share takes beside the others (the cores share memory
# and cache) gives about what a split of the pages can reach here: cores / that factor.
#
#   bench/all_cores.sh [BUILD_DIR [RUNS]]
#
# Last, the same for the floor (render_floor grey, the least work a page needs): its
# milliseconds per page alone on one core and, with as many copies at once as there are cores
# (each on its own core), the slowest copy's. That factor is what the cores' sharing costs any
# program doing a page's least work.
#
# RENDER=PROGRAM times another ovelo-render (another commit's) with the same document.
#
# Time it on an otherwise idle machine. The output goes to a directory of its own: kpathsea
# lists the DVI file's directory for every search, so a thousand PNG files beside it slow the
# start.
set -eu
build=$(cd "${1:-build}" && pwd)
runs=${2:-9}
tree=$build/tree
render=${RENDER:-$tree/bin/ovelo-render}
src=$build/bench-tmp/doc.tex
if [ ! -f "$src" ]; then
    echo "no $src: run build/bench/render_bench once first (it writes the document)" >&2
    exit 1
fi
export TEXMFVAR=$build/texmf-var TEXMFCNF=$tree/cfg:
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work XDG_CACHE_HOME=$work XDG_RUNTIME_DIR=$work
mkdir "$work/doc" "$work/out"
# The preamble, the body ten times, the end.
awk '/\\end\{document\}/ { for (i = 0; i < 10; ++i) printf "%s", body; print; next }
     started { body = body $0 "\n"; next }
     { print } /\\begin\{document\}/ { started = 1 }' "$src" >"$work/doc/doc500.tex"
(cd "$work/doc" && latex -interaction=batchmode doc500.tex >/dev/null 2>&1) || {
    echo "latex failed on $work/doc/doc500.tex" >&2
    exit 1
}
dvi=$work/doc/doc500.dvi
pages=500
cores=$(nproc)
on=

now() { date +%s.%N; }
# Wall seconds of one run of ovelo-render with the given options over the whole document; with
# on=CORE held to that core.
one_run() {
    rm -f "$work/out/"*.png
    t0=$(now)
    ${on:+taskset -c "$on"} "$render" --output "$work/out/p-%d.png" -s 3 "$@" "$dvi" \
        >/dev/null 2>"$work/err" || {
        cat "$work/err" >&2
        exit 1
    }
    t1=$(now)
    echo "$t1 - $t0" | bc -l
}
share=$(((pages + cores - 1) / cores))
# Wall seconds until every one of the cores processes (one a core) has drawn its share.
independent_run() {
    rm -f "$work/out/"*.png
    t0=$(now)
    k=0
    while [ "$k" -lt "$cores" ]; do
        first=$((k * share + 1))
        last=$(((k + 1) * share))
        [ "$last" -gt "$pages" ] && last=$pages
        taskset -c "$k" "$render" --jobs 1 --pages "$first-$last" --output "$work/out/p-%d.png" \
            -s 3 "$dvi" >/dev/null 2>&1 &
        k=$((k + 1))
    done
    wait
    t1=$(now)
    echo "$t1 - $t0" | bc -l
}
share_alone() {
    rm -f "$work/out/"*.png
    t0=$(now)
    taskset -c 0 "$render" --jobs 1 --pages "1-$share" --output "$work/out/p-%d.png" -s 3 "$dvi" \
        >/dev/null 2>&1
    t1=$(now)
    echo "$t1 - $t0" | bc -l
}
median() { sort -n | awk '{ v[NR] = $1 } END { printf "%.3f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

one_run --jobs 1 >/dev/null # fonts and the document in the page cache
for f in one core all ind alone; do : >"$work/$f"; done
i=0
while [ "$i" -lt "$runs" ]; do
    one_run --jobs 1 >>"$work/one"
    one_run >>"$work/all"
    on=0
    one_run --jobs 1 >>"$work/core"
    on=
    independent_run >>"$work/ind"
    share_alone >>"$work/alone"
    i=$((i + 1))
done
one=$(median <"$work/one")
core=$(median <"$work/core")
all=$(median <"$work/all")
ind=$(median <"$work/ind")
alone=$(median <"$work/alone")
ratio() { echo "$1 / $2" | bc -l | cut -c1-4; }
slow=$(ratio "$ind" "$alone")
echo "$pages pages, -s 3, $cores cores, medians of $runs runs"
echo "--jobs 1:                        $one s"
echo "--jobs 1 on one core:            $core s"
echo "default (--jobs $cores):              $all s   $(ratio "$one" "$all")x --jobs 1, $(ratio "$core" "$all")x one core"
echo "a $share-page share on one core:    $alone s alone, $ind s with $cores at once ($slow x as long)"
echo "the machine's limit:             $(echo "$cores / $slow" | bc -l | cut -c1-4)x one core ($cores cores / $slow)"

floor=$build/bench/render_floor
if [ -x "$floor" ]; then
    floor_ms() { "$@" | awk '{ print $3 }'; } # "grey floor: 1.80 ms per page (...)"
    : >"$work/floor_alone"
    : >"$work/floor_all"
    i=0
    while [ "$i" -lt "$runs" ]; do
        mkdir -p "$work/copy"
        floor_ms taskset -c 0 "$floor" grey "$work/copy" 100 >>"$work/floor_alone"
        k=0
        while [ "$k" -lt "$cores" ]; do
            mkdir -p "$work/copy$k"
            floor_ms taskset -c "$k" "$floor" grey "$work/copy$k" 100 >"$work/copy$k.ms" &
            k=$((k + 1))
        done
        wait
        cat "$work"/copy*.ms | sort -n | tail -1 >>"$work/floor_all"
        rm -rf "$work"/copy*
        i=$((i + 1))
    done
    fa=$(median <"$work/floor_alone")
    fall=$(median <"$work/floor_all")
    echo "the floor (render_floor grey):   $fa ms a page alone, $fall ms the slowest of $cores at once ($(ratio "$fall" "$fa") x)"
fi
