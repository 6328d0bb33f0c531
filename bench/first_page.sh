#!/bin/bash
# SPDX-License-Identifier: MIT
# Time to the first page of ovelo-render: the same text in Times (mathptmx: virtual fonts over
# Type 1 outlines), in the EC fonts of T1 encoding (cm-super's Type 1 outlines) and in Computer
# Modern (PK files), in an empty folder and in one of 10,000
# files, with kpathsea's case-insensitive fallback as the tree's texmf.cnf sets it (off for the
# programs) and forced on; and a fresh machine's first view (empty TEXMFVAR and font directory
# for every run) of the Times and the EC page with the default search order, and of the Times
# page with [Fonts] preferPK=true.
# Runs are paired: every round runs each case once, in the same order, and medians are printed.
#   [RENDER=PROGRAM] bench/first_page.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
rounds=${2:-15}
render="${RENDER:-$build/tree/bin/ovelo-render}" # RENDER=: another build's program
work="$build/bench-tmp/first-page"
export OVELO_TREE="$build/tree" TEXMFCNF="$build/tree/cfg:" TEXMFVAR="$build/texmf-var"
export XDG_CONFIG_HOME="$work/config" HOME="$work/home"

rm -rf "$work"
mkdir -p "$work/src" "$work/empty" "$work/crowded" "$work/home" "$work/config"
body='\begin{document}
\section{Quadrature}
Let $f$ be continuous on $[a,b]$. Then
\[ \int_a^b f(x)\,dx = \lim_{n\to\infty} \sum_{k=1}^{n} f(\xi_k)\,\Delta x_k . \]
Some \textbf{bold}, \textit{italic} and plain text; kerned pairs AV, To, fi.
\end{document}'
printf '%s\n%s\n' '\documentclass{article}\usepackage{mathptmx}' "$body" >"$work/src/times.tex"
printf '%s\n%s\n' '\documentclass{article}' "$body" >"$work/src/cm.tex"
printf '%s\n%s\n' '\documentclass{article}\usepackage[T1]{fontenc}' "$body" >"$work/src/ec.tex"
for doc in times ec cm; do
    (cd "$work/src" && latex -interaction=nonstopmode $doc.tex >/dev/null)
    cp "$work/src/$doc.dvi" "$work/empty/" && cp "$work/src/$doc.dvi" "$work/crowded/"
done
(cd "$work/crowded" && for i in $(seq 1 10000); do : >"file$i.txt"; done)
# Every font the warm cases need is on disk (or drawn from its outline) before timing.
for doc in times ec cm; do (cd "$work/empty" && "$render" --pages 1 --output o-%d.png $doc.dvi >/dev/null 2>&1); done

now() { date +%s%N; }
declare -A times
run() { # name folder dvi [env...]
    local name=$1 folder=$2 dvi=$3
    shift 3
    local start end
    start=$(now)
    (cd "$folder" && env "$@" "$render" --pages 1 --output o-%d.png "$dvi" >/dev/null 2>&1) || true
    end=$(now)
    times[$name]+="$(((end - start) / 1000)) "
}
fresh() { # name preferPK dvi
    local dir="$work/fresh"
    rm -rf "$dir" && mkdir -p "$dir/config/ovelo"
    [ "$2" = true ] && printf '[Fonts]\npreferPK=true\n' >"$dir/config/ovelo/ovelo.cnf"
    run "$1" "$work/empty" "$3" TEXMFVAR="$dir/var" OVELO_FONT_DIR="$dir/fonts" \
        XDG_CONFIG_HOME="$dir/config"
    made=$(find "$dir" -name '*pk' | wc -l)
    times[$1-made]=$made
}

cases=(cm-empty times-empty ec-empty cm-crowded times-crowded times-crowded-casefold
    fresh-times fresh-ec fresh-times-preferPK)
for ((r = 0; r < rounds; ++r)); do
    run cm-empty "$work/empty" cm.dvi
    run times-empty "$work/empty" times.dvi
    run ec-empty "$work/empty" ec.dvi
    run cm-crowded "$work/crowded" cm.dvi
    run times-crowded "$work/crowded" times.dvi
    run times-crowded-casefold "$work/crowded" times.dvi texmf_casefold_search=1
    fresh fresh-times false times.dvi
    fresh fresh-ec false ec.dvi
    ((r < 3)) && fresh fresh-times-preferPK true times.dvi # METAFONT runs are slow: three rounds
done

median() { tr ' ' '\n' | sed '/^$/d' | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
declare -A med
printf '%-26s %10s\n' case "median ms"
for c in "${cases[@]}"; do
    med[$c]=$(echo "${times[$c]}" | median)
    extra=""
    [ -n "${times[$c-made]:-}" ] && extra=" (PK files made: ${times[$c-made]})"
    printf '%-26s %10.1f%s\n' "$c" "$(echo "${med[$c]} / 1000" | bc -l)" "$extra"
done
ratio() { printf '%-40s %6.2fx\n' "$1" "$(echo "${med[$2]} / ${med[$3]}" | bc -l)"; }
ratio "Times / Computer Modern, empty folder" times-empty cm-empty
ratio "EC / Computer Modern, empty folder" ec-empty cm-empty
ratio "Times, crowded / empty folder" times-crowded times-empty
ratio "Computer Modern, crowded / empty folder" cm-crowded cm-empty
ratio "Times, crowded, casefold on / off" times-crowded-casefold times-crowded
