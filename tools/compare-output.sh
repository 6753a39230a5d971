#!/usr/bin/env bash
# Converts a set of PDF files with one build of the tool and keeps the
# PostScript, or compares it byte for byte with what an earlier run kept.
# Used to show that a change of the code's structure leaves every output as
# it was.
#
#   tools/compare-output.sh write  BUILD_DIR OUT_DIR [PDF_DIR...]
#   tools/compare-output.sh check  BUILD_DIR OUT_DIR [PDF_DIR...]
#
# PDF_DIR defaults to the shared corpus (dev and dev-classic, when present)
# and the fixture folders a build writes (BUILD_DIR/tests/*/fixtures) plus
# tests/data. Each file is converted with a time limit and a cap on its
# output, so a runaway file ends with a mark instead of filling the disk; the
# exit status and the first error line are kept beside the output.
set -uo pipefail

mode=${1:-}
build=${2:-}
out=${3:-}
if [ -z "$mode" ] || [ -z "$build" ] || [ -z "$out" ] || { [ "$mode" != write ] && [ "$mode" != check ]; }; then
  sed -n '2,13p' "$0" >&2
  exit 2
fi
shift 3
root=$(cd "$(dirname "$0")/.." && pwd)
tool=$(cd "$build" && pwd)/velpra
[ -x "$tool" ] || { echo "compare-output: no tool at $tool" >&2; exit 2; }

dirs=("$@")
if [ ${#dirs[@]} -eq 0 ]; then
  for d in "$root/../shared/corpus/dev" "$root/../shared/corpus/dev-classic" "$root/tests/data"; do
    [ -d "$d" ] && dirs+=("$d")
  done
  for d in "$build"/tests/*/fixtures; do
    [ -d "$d" ] && dirs+=("$d")
  done
fi

time_limit=${VELPRA_COMPARE_SECONDS:-60}
byte_cap=${VELPRA_COMPARE_BYTES:-268435456}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

convert_one() {
  local pdf=$1 dest=$2
  local status
  timeout "$time_limit" "$tool" -q "$pdf" - 2>"$dest.err" | head -c "$byte_cap" >"$dest.ps"
  status=${PIPESTATUS[0]}
  { echo "exit $status"; head -1 "$dest.err"; } >"$dest.status"
  rm -f "$dest.err"
}

differ=0
count=0
for d in "${dirs[@]}"; do
  label=$(basename "$(dirname "$d")")-$(basename "$d")
  while IFS= read -r -d '' pdf; do
    name=$label-$(basename "$pdf" .pdf)
    count=$((count + 1))
    if [ "$mode" = write ]; then
      convert_one "$pdf" "$out/$name"
    else
      convert_one "$pdf" "$work/$name"
      if ! cmp -s "$work/$name.ps" "$out/$name.ps" || ! cmp -s "$work/$name.status" "$out/$name.status"; then
        echo "DIFFERS: $pdf"
        differ=$((differ + 1))
      fi
      rm -f "$work/$name.ps" "$work/$name.status"
    fi
  done < <(find "$d" -maxdepth 1 -name '*.pdf' -print0 | sort -z)
done

if [ "$mode" = write ]; then
  echo "compare-output: wrote the output of $count files to $out"
else
  echo "compare-output: $count files, $differ differ"
  [ "$differ" -eq 0 ]
fi
