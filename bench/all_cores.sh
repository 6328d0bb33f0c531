#!/bin/sh
# All cores against one: ovelo-render over a 500-page document (the body of render_bench's
# 50-page document ten times over) at shrink 3 in grey, `--jobs 1` against the default (one
# worker per core), RUNS times each in turn; prints the median wall times and their ratio.
#
# Then the machine's own ceiling for the same work: as many independent `--jobs 1` processes
# as there are cores, each drawing its own contiguous share of the pages, started at once
# (every one reads the document and loads its fonts itself), timed until the last ends; and
# one such share alone. The first is the most any way of splitting the pages over the cores
# could give here; the second shows how much slower a process runs beside the others (memory
# and cache shared by all cores).
#
#   bench/all_cores.sh [BUILD_DIR [RUNS]]
#
# RENDER=PROGRAM times another ovelo-render (another commit's) with the same document.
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

now() { date +%s.%N; }
# Wall seconds of one run of ovelo-render with the given options over the whole document.
one_run() {
    rm -f "$work/out/"*.png
    t0=$(now)
    "$render" --output "$work/out/p-%d.png" -s 3 "$@" "$dvi" >/dev/null 2>"$work/err" || {
        cat "$work/err" >&2
        exit 1
    }
    t1=$(now)
    echo "$t1 - $t0" | bc -l
}
# Wall seconds until every one of the cores independent processes has drawn its share.
independent_run() {
    rm -f "$work/out/"*.png
    share=$(((pages + cores - 1) / cores))
    t0=$(now)
    k=0
    while [ "$k" -lt "$cores" ]; do
        first=$((k * share + 1))
        last=$(((k + 1) * share))
        [ "$last" -gt "$pages" ] && last=$pages
        "$render" --jobs 1 --pages "$first-$last" --output "$work/out/p-%d.png" -s 3 "$dvi" \
            >/dev/null 2>&1 &
        k=$((k + 1))
    done
    wait
    t1=$(now)
    echo "$t1 - $t0" | bc -l
}
share_alone() {
    rm -f "$work/out/"*.png
    share=$(((pages + cores - 1) / cores))
    t0=$(now)
    "$render" --jobs 1 --pages "1-$share" --output "$work/out/p-%d.png" -s 3 "$dvi" >/dev/null 2>&1
    t1=$(now)
    echo "$t1 - $t0" | bc -l
}
median() { sort -n | awk '{ v[NR] = $1 } END { printf "%.3f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

one_run --jobs 1 >/dev/null # fonts and the document in the page cache
: >"$work/one"
: >"$work/all"
: >"$work/ind"
: >"$work/alone"
i=0
while [ "$i" -lt "$runs" ]; do
    one_run --jobs 1 >>"$work/one"
    one_run >>"$work/all"
    independent_run >>"$work/ind"
    share_alone >>"$work/alone"
    i=$((i + 1))
done
one=$(median <"$work/one")
all=$(median <"$work/all")
ind=$(median <"$work/ind")
alone=$(median <"$work/alone")
echo "$pages pages, -s 3, $cores cores, medians of $runs runs"
echo "--jobs 1:                      $one s"
echo "default (--jobs $cores):             $all s   $(echo "$one / $all" | bc -l | cut -c1-4)x"
echo "$cores independent processes:      $ind s   $(echo "$one / $ind" | bc -l | cut -c1-4)x (the machine's ceiling)"
echo "one share ($(((pages + cores - 1) / cores)) pages) alone:       $alone s   (beside the others: $(echo "$ind / $alone" | bc -l | cut -c1-4)x as long)"
