#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package from the plain build tree (make package), unpacks it into a
# scratch root with dpkg -x, and runs the packaged programs from there as a user would:
# ovelo-render -version, and a thumbnail of the sample document. lintian checks the package first.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
make package BUILD="$BUILD" WERROR="${WERROR:-ON}"
deb=$(ls "$BUILD"/package/ovelo_*.deb)
# Debian's own checks: neither an error nor a warning.
lintian --fail-on error,warning "$deb" 2> >(grep -v "root privileges" >&2)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/root" "$scratch/home" "$scratch/doc"
dpkg -x "$deb" "$scratch/root"
export HOME="$scratch/home" XDG_CACHE_HOME="$scratch/home/.cache" XDG_RUNTIME_DIR="$scratch/home"
unset TEXMFCNF
render="$scratch/root/usr/bin/ovelo-render"
"$render" -version
cp examples/sample.tex "$scratch/doc/"
(cd "$scratch/doc" && latex -interaction=nonstopmode sample.tex > /dev/null)
"$render" --thumbnail 256 "$scratch/doc/sample.dvi" "$scratch/doc/thumbnail.png" 2> /dev/null
file "$scratch/doc/thumbnail.png" | grep -E 'PNG image data, [0-9]+ x 256,'
echo "check-package: $(basename "$deb") installs and draws"
