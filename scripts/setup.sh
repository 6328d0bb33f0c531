#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs every Debian package that ovelo and quillet need to build, test and run.
# Idempotent: only missing packages are installed, and the package lists are refreshed
# only when something has to be installed.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ninja-build
  libkpathsea-dev
  texlive-binaries texlive-base texlive-latex-base texlive-latex-recommended
  texlive-fonts-recommended texlive-pictures texlive-pstricks
  texlive-pictures-doc
  qt6-base-dev libgl-dev
  libpng-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xdotool x11-apps x11-common openbox
  libfreetype-dev lmodern cm-super
  ghostscript
  libsynctex-dev
  clang libclang-rt-14-dev libfuzzer-14-dev
  dpkg-dev file desktop-file-utils appstream groff-base man-db librsvg2-bin
  bubblewrap
  lintian
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

echo "setup: installing ${missing[*]}"
SUDO=
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive
# Refresh the lists only if the install cannot find a package with the lists we have.
if ! $SUDO apt-get install -y --no-install-recommends "${missing[@]}"; then
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
