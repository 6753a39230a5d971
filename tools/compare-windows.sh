#!/usr/bin/env bash
# Converts PDF files with the Linux tool and with the Windows tool under Wine
# and compares the PostScript byte for byte, and the exit statuses.
#
#   tools/compare-windows.sh LINUX_BUILD_DIR WINDOWS_BUILD_DIR [PDF...]
#
# Without PDF arguments: the repository's sample and, when ../shared is there,
# a few corpus files with embedded fonts, CID fonts and CMaps, images (DCT,
# LZW) and RC4 encryption. Wine runs headless in WINEPREFIX (default: the
# Windows build's wine/ folder).
set -uo pipefail

if [ $# -lt 2 ]; then
  sed -n '2,9p' "$0" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
linux_tool=$(cd "$1" && pwd)/velpra
windows_build=$(cd "$2" && pwd)
shift 2
windows_tool=$windows_build/velpra.exe
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
export WINEPREFIX=${WINEPREFIX:-$windows_build/wine}
export WINEDEBUG=-all
for program in "$linux_tool" "$windows_tool" "$wine"; do
  [ -x "$program" ] || { echo "compare-windows: $program is missing" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
files=("$@")
if [ ${#files[@]} -eq 0 ]; then
  # The sample once more under a name outside ASCII: the tool takes UTF-8
  # names on both systems.
  unicode_sample=$work/$'sample \xe6\xa0\xb7\xe6\x9c\xac \xc3\xa9.pdf'
  cp "$root/tests/data/sample.pdf" "$unicode_sample"
  files=("$root/tests/data/sample.pdf" "$unicode_sample")
  corpus=$root/../shared/corpus/dev
  # Encrypted with RC4 (R2), AES-128 (R4) and AES-256 (R6): the Windows
  # build decrypts with the system's own cryptography.
  for name in 0011-enc-R2 0013-enc-R2 0029-enc-R4-aes 0039-enc-R6 0051-font-opentype-cff 0061-font-cidtype0 0085-cmap-embedded \
              0101-img-lzw 0153-inline-dct; do
    [ -f "$corpus/$name.pdf" ] && files+=("$corpus/$name.pdf")
  done
fi
same=0
differ=0
for pdf in "${files[@]}"; do
  name=$(basename "$pdf" .pdf)
  # The flattening module is built for Linux only: both tools paint
  # transparency the same way without it.
  timeout 120 "$linux_tool" -q --no-flatten "$pdf" "$work/$name.linux.ps" 2>"$work/$name.linux.err"
  linux_status=$?
  # Wine reads the Unix arguments in the locale's character set.
  LC_ALL=C.UTF-8 timeout 300 "$wine" "$windows_tool" -q "$pdf" "$work/$name.windows.ps" 2>"$work/$name.windows.err"
  windows_status=$?
  # The header's creation date is the only text that depends on when the
  # tool ran.
  for output in "$work/$name.linux.ps" "$work/$name.windows.ps"; do
    [ -e "$output" ] && LC_ALL=C sed -i '1,40{/^%%CreationDate: /d}' "$output"
  done
  # A file the tool refuses leaves no output on either system.
  if [ "$linux_status" = "$windows_status" ] &&
     { cmp -s "$work/$name.linux.ps" "$work/$name.windows.ps" 2>/dev/null ||
       { [ ! -e "$work/$name.linux.ps" ] && [ ! -e "$work/$name.windows.ps" ]; }; }; then
    touch "$work/$name.linux.ps"
    echo "same: $name ($(wc -c <"$work/$name.linux.ps") bytes, exit $linux_status)"
    same=$((same + 1))
  else
    echo "DIFFERS: $pdf (exit $linux_status on Linux, $windows_status on Windows)"
    cmp "$work/$name.linux.ps" "$work/$name.windows.ps" 2>&1 | head -1
    head -2 "$work/$name.windows.err"
    differ=$((differ + 1))
  fi
done
echo "compare-windows: $same same, $differ differ"
[ "$differ" -eq 0 ]
