#!/usr/bin/env bash
# Memory benchmark: peak resident memory of the tool converting the first 10
# pages of a long document and converting all of it. A converter whose memory
# stays flat as pages go by shows nearly the same figure for both.
#
#   bench/memory-pages.sh [BUILD_DIR] [PAGES]     (defaults: build, 2000)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
pages=${2:-2000}
tool=$build/velpra
[ -x "$tool" ] || { echo "memory-pages: build the tool first ($tool)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "memory-pages: needs /usr/bin/time (package time)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$root/bench/make_long_document.py" "$work/long.pdf" "$pages"

peak_kb() {
  /usr/bin/time -f '%M' -o "$work/rss" "$tool" -q "$@" "$work/long.pdf" "$work/out.ps"
  cat "$work/rss"
}
first=$(peak_kb -l 10)
whole=$(peak_kb)
echo "peak RSS, first 10 pages: ${first} KiB"
echo "peak RSS, all $pages pages: ${whole} KiB"
awk -v a="$first" -v b="$whole" 'BEGIN { printf "growth: %.1f%%\n", (b - a) * 100.0 / a }'
