#!/usr/bin/env bash
# Installs, from Debian's packages, everything the build and the tests use.
#   tools/install-deps.sh                       the packages
#   tools/install-deps.sh --libjpeg-source DIR  unpacks Debian's libjpeg-turbo
#       source package into DIR (for the Windows build), through a deb-src
#       entry that lives only for this step; the system's own package lists
#       are left as they are
#   tools/install-deps.sh --lcms2-source DIR    the same for Little CMS
set -euo pipefail

case "${1:-}" in
  --libjpeg-source) source_package=libjpeg-turbo ;;
  --lcms2-source) source_package=lcms2 ;;
  *) source_package= ;;
esac
if [ -n "$source_package" ]; then
  target=${2:?"usage: $0 $1 DIR"}
  mkdir -p "$target"
  apt_dir=$(mktemp -d)
  trap 'rm -rf "$apt_dir"' EXIT
  mkdir -p "$apt_dir/parts" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  cat >"$apt_dir/sources.list" <<'SOURCES'
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main
SOURCES
  apt_options=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/parts"
               -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
               -o "APT::Sandbox::User=root")
  apt-get "${apt_options[@]}" update
  (cd "$target" && apt-get "${apt_options[@]}" source --download-only "$source_package" &&
     dpkg-source -x ./"$source_package"_*.dsc src)
  exit 0
fi

packages=(
  cmake ninja-build g++ pkgconf
  zlib1g-dev libjpeg62-turbo-dev libssl-dev libunistring-dev libgtest-dev
  libjbig2dec0-dev libopenjp2-7-dev # JBIG2 and JPEG 2000 decoders of the codec module
  liblcms2-dev # ICC profiles turned into CIE-based spaces
  ghostscript poppler-utils qpdf psutils python3
  fonts-urw-base35 fonts-dejavu-core # text fixtures
  python3-fonttools fonts-ipafont-gothic fonts-noto-cjk # composite-font fixtures
  python3-numpy # the shared fidelity tool
  clang libclang-rt-14-dev # libFuzzer targets
  # the Windows build, run under Wine; dpkg-dev unpacks libjpeg-turbo's source
  g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 mingw-w64-tools libz-mingw-w64-dev
  wine64 dpkg-dev googletest
  # the optional flattening module: MuPDF and what its static library links
  libmupdf-dev libmujs-dev libgumbo-dev libopenjp2-7-dev libjbig2dec0-dev libharfbuzz-dev libfreetype-dev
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
