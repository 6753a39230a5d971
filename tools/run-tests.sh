#!/usr/bin/env bash
# Builds and runs the whole test suite twice: a normal build and one with
# AddressSanitizer and UndefinedBehaviorSanitizer; runs the test of converters
# on several threads under ThreadSanitizer; then runs every fuzz target. Warnings
# are errors in every build. Exits non-zero on any failure.
#   VELPRA_BUILD_DIR       normal build folder   (default: build)
#   VELPRA_ASAN_BUILD_DIR  sanitizer build folder (default: build-asan)
#   VELPRA_TSAN_BUILD_DIR  thread sanitizer build folder (default: build-tsan)
#   VELPRA_FUZZ_BUILD_DIR  fuzzing build folder   (default: build-fuzz)
#   VELPRA_FUZZ_RUNS       runs of every fuzz target; 0 skips fuzzing
#                          (default: a fixed count per target, see fuzz_runs_of)
#   VELPRA_FUZZ_JOBS       fuzz targets run at once (default: the processor count)
#   VELPRA_FUZZ_CORPUS     0: do not add the shared corpus to the seeds (default: 1)
#   VELPRA_WINDOWS_BUILD_DIR  Windows cross build (default: build-windows)
#   VELPRA_SKIP_WINDOWS=1  leaves out the Windows stage (cross build with
#                          mingw-w64, its tests under Wine, the tool's output
#                          compared with the Linux tool's)
set -euo pipefail

cd "$(dirname "$0")/.."
build_dir=${VELPRA_BUILD_DIR:-build}
asan_dir=${VELPRA_ASAN_BUILD_DIR:-build-asan}
jobs=$(nproc 2>/dev/null || echo 2)

build_and_test() {
  local dir=$1
  shift
  echo "=== $dir: configure, build, test"
  cmake -S . -B "$dir" -G Ninja -DVELPRA_WERROR=ON "$@"
  cmake --build "$dir"
  ctest --test-dir "$dir" --output-on-failure -j"$jobs"
}

# LeakSanitizer stops the process when it runs under ptrace (a debugger, strace
# or some sandboxes); try it on a tiny program first and keep leak checks only
# where they work.
leak_checks_work() {
  local probe status=1
  probe=$(mktemp -d)
  printf 'int main(void) { return 0; }\n' >"$probe/probe.c"
  if cc -fsanitize=address "$probe/probe.c" -o "$probe/probe" 2>/dev/null &&
     ASAN_OPTIONS=detect_leaks=1 "$probe/probe" >/dev/null 2>&1; then
    status=0
  fi
  rm -rf "$probe"
  return $status
}

build_and_test "$build_dir"

if leak_checks_work; then
  detect_leaks=1
else
  echo "=== LeakSanitizer does not work here (ptrace?); leak checks are off"
  detect_leaks=0
fi
export ASAN_OPTIONS="detect_leaks=$detect_leaks:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
build_and_test "$asan_dir" -DVELPRA_SANITIZE=ON
unset ASAN_OPTIONS UBSAN_OPTIONS

# Converters share nothing: two documents converted at once on separate
# threads, checked by ThreadSanitizer, which fails the run on any data race.
tsan_dir=${VELPRA_TSAN_BUILD_DIR:-build-tsan}
echo "=== $tsan_dir: converters on several threads under ThreadSanitizer"
cmake -S . -B "$tsan_dir" -G Ninja -DVELPRA_WERROR=ON -DVELPRA_TSAN=ON
cmake --build "$tsan_dir" --target test_api ducto
tsan_suppressions=$(pwd)/tests/api/tsan.supp
(cd "$tsan_dir" && TSAN_OPTIONS="halt_on_error=1:suppressions=$tsan_suppressions" \
   ./test_api --gtest_filter='ConverterThreads.*:Converter.*')

# Short fuzzing runs of every fuzz target (libFuzzer, clang), each started
# from its seeds in tests/fuzz/seeds/<target> (the reading and pipeline
# targets also from the shared corpus when it is there), several at once.
# A fixed seed and a fixed number of runs per target make it repeatable:
# what it finds is found again. No time cap: one would end the run at a
# point that depends on the machine. Each target's log, with its executions
# and coverage, is fuzz-<target>.log in the fuzz build folder, and the input
# of a failure <target>-crash-... (or -leak-, -timeout-, -oom-) beside it.
fuzz_dir=${VELPRA_FUZZ_BUILD_DIR:-build-fuzz}
fuzz_runs=${VELPRA_FUZZ_RUNS:-}
fuzz_jobs=${VELPRA_FUZZ_JOBS:-$jobs}
fuzz_corpus=${VELPRA_FUZZ_CORPUS:-1}
# Runs per target, by how fast one execution is (the whole converter, one
# reader, one decoder), so that each takes under about two minutes.
fuzz_runs_of() {
  case $1 in
    read | pipeline) echo 3000 ;;
    calculator | font_truetype | font_opentype | icc_profile) echo 10000 ;;
    font_cff | decoder_dct) echo 20000 ;;
    font_type1 | decoder_ccitt) echo 40000 ;;
    decoder_jbig2) echo 2000 ;;
    decoder_jpx) echo 20000 ;;
    decoder_lzw | decoder_runlength) echo 80000 ;;
    *) echo 150000 ;;
  esac
}
if command -v clang++ >/dev/null 2>&1 && [ "${fuzz_runs:-1}" != 0 ]; then
  fuzz_targets=$(cd tests/fuzz/seeds && ls -d -- */ | tr -d /)
  echo "=== $fuzz_dir: fuzzing $(echo "$fuzz_targets" | wc -w) targets, $fuzz_jobs at a time"
  CC=clang CXX=clang++ cmake -S . -B "$fuzz_dir" -G Ninja -DVELPRA_WERROR=ON -DVELPRA_FUZZ=ON -DVELPRA_SANITIZE=ON
  # shellcheck disable=SC2046
  cmake --build "$fuzz_dir" --target ducto $(printf 'fuzz_%s ' $fuzz_targets)
  fuzz_abs=$(cd "$fuzz_dir" && pwd)
  work=$(mktemp -d)
  for target in $fuzz_targets; do
    mkdir -p "$work/$target"
    cp tests/fuzz/seeds/"$target"/* "$work/$target/"
  done
  if [ "$fuzz_corpus" != 0 ] && [ -d ../shared/corpus/dev-classic ]; then
    for target in read pipeline; do
      find ../shared/corpus/dev ../shared/corpus/dev-classic -name '*.pdf' -size -400k \
        -exec cp {} "$work/$target/" \; 2>/dev/null || true
    done
  fi
  export ASAN_OPTIONS="detect_leaks=$detect_leaks:abort_on_error=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  fuzz_one() {
    local target=$1 runs
    runs=${fuzz_runs:-$(fuzz_runs_of "$target")}
    (cd "$work/$target" && "$fuzz_abs/fuzz_$target" -seed=1 -runs="$runs" -rss_limit_mb=1536 \
       -max_len=400000 -artifact_prefix="$fuzz_abs/$target-" -print_final_stats=1 . \
       >"$fuzz_abs/fuzz-$target.log" 2>&1)
  }
  export -f fuzz_one fuzz_runs_of
  export work fuzz_abs fuzz_runs
  failed=$(printf '%s\n' $fuzz_targets |
    xargs -P "$fuzz_jobs" -I{} bash -c 'fuzz_one {} || echo {}')
  unset ASAN_OPTIONS UBSAN_OPTIONS
  rm -rf "$work"
  for target in $fuzz_targets; do
    printf '%-20s %s\n' "$target" \
      "$(grep -E '^#[0-9]+[[:space:]]+DONE' "$fuzz_dir/fuzz-$target.log" | sed -E 's/[[:space:]]+(lim|exec\/s|rss):.*//')"
  done
  if [ -n "$failed" ]; then
    for target in $failed; do
      echo "=== fuzz_$target found a failure:" >&2
      tail -40 "$fuzz_dir/fuzz-$target.log" >&2
    done
    echo "=== the failing inputs are in $fuzz_dir/ (<target>-crash-...)" >&2
    exit 1
  fi
fi

# The Windows library: cross-built with mingw-w64, its unit and API tests run
# under Wine, and the Windows tool's output compared byte for byte with the
# Linux tool's. Only the tests' folders that need no Linux programs are built.
if [ "${VELPRA_SKIP_WINDOWS:-0}" = 1 ]; then
  echo "=== Windows stage skipped (VELPRA_SKIP_WINDOWS=1)"
else
  windows_dir=${VELPRA_WINDOWS_BUILD_DIR:-build-windows}
  echo "=== $windows_dir: Windows cross build, tests under Wine"
  VELPRA_WINDOWS_BUILD_DIR=$windows_dir VELPRA_WINDOWS_TESTS=1 VELPRA_WINDOWS_JOBS=$jobs \
    tools/build-windows.sh "$windows_dir/dist"
  export WINEPREFIX
  WINEPREFIX=$(cd "$windows_dir" && pwd)/wine
  # One Wine server for all the test processes, so that none starts while an
  # idle server is shutting down; stopped again when the stage ends. Wine's
  # own services start here, apart from the tests, whose output pipes they
  # would otherwise hold open.
  wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
  "$wineserver" -p
  trap '"$wineserver" -k 2>/dev/null || true' EXIT
  WINEDEBUG=-all "$(command -v wine64 || echo /usr/lib/wine/wine64)" wineboot </dev/null >/dev/null 2>&1
  WINEDEBUG=-all ctest --test-dir "$windows_dir" --output-on-failure -j"$jobs"
  echo "=== the Windows tool's output against the Linux tool's"
  tools/compare-windows.sh "$build_dir" "$windows_dir"
  "$wineserver" -k 2>/dev/null || true
  trap - EXIT
  unset WINEPREFIX
fi

echo "=== all tests passed in $build_dir and $asan_dir"
