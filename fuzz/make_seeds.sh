#!/bin/sh
# SPDX-License-Identifier: MIT
# Seed corpora for the fuzz targets: the builders' samples (make_fuzz_seeds) plus real files:
# a LaTeX document with text, mathematics and colour (and the logs of it and of a faulty one), cmr10 at 600 dpi as METAFONT makes it,
# and a virtual font of TeX Live's ae family.
#   fuzz/make_seeds.sh BUILD_DIR OUT_DIR
# The committed seeds in fuzz/corpus are made so: fuzz/make_seeds.sh build-fuzz fuzz/corpus
set -e
build=$1
out=$2
[ -n "$build" ] && [ -n "$out" ] || { echo "usage: $0 BUILD_DIR OUT_DIR" >&2; exit 1; }
mkdir -p "$out"
out=$(cd "$out" && pwd)
"$build/fuzz/make_fuzz_seeds" "$out"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cat > doc.tex <<'TEX'
\documentclass{article}
\usepackage[dvips]{color}
\begin{document}
Some text, \textbf{bold} and \emph{slanted}; \textcolor{red}{red words}.
\[ \int_0^\infty e^{-x^2}\,dx = \frac{\sqrt\pi}{2}, \qquad \sum_{n\ge1} \frac1{n^2} \]
\newpage
\pagecolor{yellow} Second page \hrule
\end{document}
TEX
latex -interaction=batchmode doc.tex >/dev/null
cp doc.dvi "$out/dvi/latex.dvi"
cp doc.dvi "$out/text/latex.dvi"
# Logs for the log reader: a clean run, and errors, warnings and boxes with and without
# -file-line-error, one of them in an \input file.
mkdir -p "$out/latex_log"
cp doc.log "$out/latex_log/clean.log"
printf 'In a chapter \\undefined here.\n\n\\hbox to 1in{far too wide for one inch}\n' > chap.tex
cat > bad.tex <<'TEX'
\documentclass{article}
\begin{document}
See \ref{nolabel}. \undefinedcommand
\input{chap}
\begin{itemize}\item One \end{enumerate}
Text $x^2

\parbox{2cm}{aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa bbbbbbbbbbbbbbbbbbbbbbbb}
\end{document}
TEX
latex -interaction=nonstopmode bad.tex >/dev/null || true
cp bad.log "$out/latex_log/errors.log"
latex -interaction=nonstopmode -file-line-error bad.tex >/dev/null || true
cp bad.log "$out/latex_log/file-line-errors.log"
export TEXMFVAR="$work/var"
pk=$(mktexpk --mfmode ljfour --bdpi 600 --mag 1+0/600 --dpi 600 cmr10 2>/dev/null | tail -1)
[ -f "$pk" ] && cp "$pk" "$out/pk/cmr10.600pk"
vf=$(kpsewhich aer10.vf)
[ -n "$vf" ] && cp "$vf" "$out/vf/aer10.vf"
# TeX Live's own font map, encodings and metrics for the outline fonts' readers.
map=$(kpsewhich -format=map psfonts.map)
[ -n "$map" ] && head -n 300 "$map" > "$out/fontmap/psfonts.map"
for enc in 8r.enc lm-ec.enc; do
  f=$(kpsewhich "$enc") && cp "$f" "$out/encoding/$enc"
done
for tfm in ptmr8r.tfm cmr10.tfm; do
  f=$(kpsewhich "$tfm") && cp "$f" "$out/tfm/$tfm"
done
# The reload target takes DVI files too.
ln -sfn dvi "$out/reload"
ls "$out"/*
