#!/usr/bin/env bash
# Sets up, builds and converts the sample document tests/data/sample.pdf.
#   tools/convert-sample.sh [output.ps]      (default: sample.ps here)
# Set VELPRA_SKIP_INSTALL=1 to leave the system's packages alone.
set -euo pipefail

here=$(pwd)
output=${1:-sample.ps}
case "$output" in
  /*) ;;
  *) output="$here/$output" ;;
esac
cd "$(dirname "$0")/.."

if [ "${VELPRA_SKIP_INSTALL:-0}" != 1 ]; then
  tools/install-deps.sh
fi
build_dir=${VELPRA_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja
cmake --build "$build_dir" --target velpra_tool
"$build_dir/velpra" tests/data/sample.pdf "$output"
echo "wrote $output ($(grep -c '^%%Page:' "$output") pages)"
