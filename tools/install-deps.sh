#!/usr/bin/env bash
# Installs, from Debian's packages, everything the build and the tests use.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkgconf
  zlib1g-dev libjpeg62-turbo-dev libssl-dev libgtest-dev
  libjbig2dec0-dev libopenjp2-7-dev # JBIG2 and JPEG 2000 decoders of the codec module
  ghostscript poppler-utils qpdf psutils python3
  fonts-urw-base35 fonts-dejavu-core # text fixtures
  python3-fonttools fonts-ipafont-gothic fonts-noto-cjk # composite-font fixtures
  python3-numpy # the shared fidelity tool
  clang libclang-rt-14-dev # libFuzzer targets
)

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "install-deps.sh: run as root (or install sudo) to install: ${packages[*]}" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update
"${as_root[@]}" apt-get install -y --no-install-recommends "${packages[@]}"
