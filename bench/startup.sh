#!/bin/bash
# SPDX-License-Identifier: MIT
# Where ovelo-render's time before page 1 goes, step by step: the program alone (--version),
# a page with a rule and no font (configuration, kpathsea's texmf.cnf, the DVI file, the PNG),
# one character of one PK font (kpathsea's ls-R databases and the font search), a whole page of
# Computer Modern text and mathematics, and the same page as a 128-pixel thumbnail; then
# that page as a thumbnail in Times (mathptmx: virtual fonts over Type 1 outlines) and in the
# EC fonts of T1 encoding (cm-super's Type 1 outlines where installed, else METAFONT's PK files).
# Paired rounds, medians.
#   [RENDER=PROGRAM] bench/startup.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
rounds=${2:-21}
render="${RENDER:-$build/tree/bin/ovelo-render}" # RENDER=: another build's program
work="$build/bench-tmp/startup"
export OVELO_TREE="$build/tree" TEXMFCNF="$build/tree/cfg:" TEXMFVAR="$build/texmf-var"
export XDG_CONFIG_HOME="$work/config" HOME="$work/home"

rm -rf "$work"
mkdir -p "$work/home" "$work/config"
cd "$work"
printf '%s\n' '\nopagenumbers\hrule width 1in height 1pt\bye' >rule.tex
printf '%s\n' '\nopagenumbers\font\f=cmr10 \f A\bye' >char.tex
printf '%s\n' '\documentclass{article}\begin{document}\section{Quadrature}' \
    'Let $f$ be continuous on $[a,b]$. Then \[ \int_a^b f(x)\,dx = \lim_{n\to\infty}' \
    '\sum_{k=1}^{n} f(\xi_k)\,\Delta x_k . \] Some \textbf{bold} and \textit{italic} text.' \
    '\end{document}' >page.tex
sed 's/{article}/{article}\\usepackage{mathptmx}/' page.tex >times.tex
sed 's/{article}/{article}\\usepackage[T1]{fontenc}/' page.tex >ec.tex
tex -interaction=nonstopmode rule.tex >/dev/null
tex -interaction=nonstopmode char.tex >/dev/null
for doc in page times ec; do latex -interaction=nonstopmode $doc.tex >/dev/null; done
for dvi in rule char page times ec; do "$render" --pages 1 --output o-%d.png $dvi.dvi >/dev/null 2>&1; done
for dvi in page times ec; do "$render" --thumbnail 128 $dvi.dvi thumb.png >/dev/null 2>&1; done

now() { date +%s%N; }
declare -A times
run() { # name args...
    local name=$1 start end
    shift
    start=$(now)
    "$render" "$@" >/dev/null 2>&1 || true
    end=$(now)
    times[$name]+="$(((end - start) / 1000)) "
}
cases=(version rule char page thumbnail times-thumbnail ec-thumbnail)
for ((r = 0; r < rounds; ++r)); do
    run version --version
    run rule --pages 1 --output o-%d.png rule.dvi
    run char --pages 1 --output o-%d.png char.dvi
    run page --pages 1 --output o-%d.png page.dvi
    run thumbnail --thumbnail 128 page.dvi thumb.png
    run times-thumbnail --thumbnail 128 times.dvi thumb.png
    run ec-thumbnail --thumbnail 128 ec.dvi thumb.png
done
median() { tr ' ' '\n' | sed '/^$/d' | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
printf '%-16s %10s\n' case "median ms"
for c in "${cases[@]}"; do
    printf '%-16s %10.1f\n' "$c" "$(echo "$(echo "${times[$c]}" | median) / 1000" | bc -l)"
done
