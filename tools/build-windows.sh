#!/usr/bin/env bash
# Cross-builds the Windows library with Debian's mingw-w64 and puts what a
# Windows host needs into OUTDIR:
#   velpra.dll  velpra.exe  Ducto.dll  libvelpra.dll.a (import library)  velpra.h
#
#   tools/build-windows.sh OUTDIR
#   VELPRA_WINDOWS_BUILD_DIR  build folder (default: build-windows); the
#                             dependencies built for Windows are kept in its
#                             deps/ folder and reused by later runs
#   VELPRA_WINDOWS_TESTS=1    also builds the tests (GoogleTest for Windows)
#   VELPRA_WINDOWS_JOBS       parallel compile jobs (default: 3)
#
# velpra.dll must export exactly the eight functions of velpra.h under their
# plain names, and Ducto.dll its eight entry points; the script fails otherwise.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 OUTDIR" >&2
  exit 2
fi
out_dir=$1
cd "$(dirname "$0")/.."
source_dir=$(pwd)
build_dir=${VELPRA_WINDOWS_BUILD_DIR:-build-windows}
mkdir -p "$build_dir" "$out_dir"
build_dir=$(cd "$build_dir" && pwd)
deps=$build_dir/deps
jobs=${VELPRA_WINDOWS_JOBS:-3}
toolchain=$source_dir/cmake/mingw-w64-x86_64.cmake
triple=x86_64-w64-mingw32

for tool in $triple-g++-posix $triple-windres $triple-objdump $triple-strip; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$0: $tool is missing; tools/install-deps.sh installs the mingw-w64 toolchain" >&2
    exit 1
  fi
done

# libjpeg-turbo from Debian's source package, static, for the codec module.
# (No SIMD: that would need nasm; the C code decodes to the same samples.)
if [ ! -f "$deps/lib/libjpeg.a" ]; then
  echo "=== libjpeg-turbo for Windows (once, into $deps)"
  jpeg_src=$deps/source/libjpeg-turbo
  if [ ! -f "$jpeg_src/src/CMakeLists.txt" ]; then
    rm -rf "$jpeg_src"
    "$source_dir/tools/install-deps.sh" --libjpeg-source "$jpeg_src"
  fi
  cmake -Wno-dev -S "$jpeg_src/src" -B "$deps/build/libjpeg-turbo" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$deps" -DCMAKE_INSTALL_LIBDIR="$deps/lib" \
    -DCMAKE_INSTALL_BINDIR="$deps/bin" -DCMAKE_INSTALL_INCLUDEDIR="$deps/include" \
    -DCMAKE_INSTALL_DATAROOTDIR="$deps/share" -DCMAKE_INSTALL_MANDIR="$deps/share/man" \
    -DCMAKE_INSTALL_DOCDIR="$deps/share/doc" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF >"$deps/libjpeg-turbo.log"
  cmake --build "$deps/build/libjpeg-turbo" -j"$jobs" >>"$deps/libjpeg-turbo.log"
  cmake --install "$deps/build/libjpeg-turbo" >>"$deps/libjpeg-turbo.log"
fi

# Little CMS from Debian's source package, static, for the library's ICC
# profiles (plain C; only the library itself, none of its tools).
if [ ! -f "$deps/lib/liblcms2.a" ]; then
  echo "=== Little CMS for Windows (once, into $deps)"
  lcms_src=$deps/source/lcms2
  if [ ! -f "$lcms_src/src/configure" ]; then
    rm -rf "$lcms_src"
    "$source_dir/tools/install-deps.sh" --lcms2-source "$lcms_src"
  fi
  rm -rf "$deps/build/lcms2"
  mkdir -p "$deps/build/lcms2"
  (cd "$deps/build/lcms2" &&
     "$lcms_src/src/configure" --host=$triple --prefix="$deps" --libdir="$deps/lib" \
       --includedir="$deps/include" --disable-shared --enable-static \
       --without-jpeg --without-tiff --without-zlib \
       CC="$(command -v $triple-gcc-posix)" CFLAGS=-O2 >"$deps/lcms2.log" &&
     make -C src -j"$jobs" install >>"$deps/lcms2.log" &&
     make -C include install >>"$deps/lcms2.log")
fi

tests=OFF
if [ "${VELPRA_WINDOWS_TESTS:-0}" = 1 ]; then
  tests=ON
  # GoogleTest from the sources Debian ships in the googletest package.
  if [ ! -f "$deps/lib/libgtest.a" ]; then
    if [ ! -f /usr/src/googletest/CMakeLists.txt ]; then
      echo "$0: /usr/src/googletest is missing (Debian package googletest)" >&2
      exit 1
    fi
    echo "=== GoogleTest for Windows (once, into $deps)"
    cmake -S /usr/src/googletest -B "$deps/build/googletest" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_INSTALL_PREFIX="$deps" -DCMAKE_INSTALL_LIBDIR=lib \
      -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=OFF >"$deps/googletest.log"
    cmake --build "$deps/build/googletest" -j"$jobs" >>"$deps/googletest.log"
    cmake --install "$deps/build/googletest" >>"$deps/googletest.log"
  fi
fi

if [ "$tests" = ON ]; then
  # Test programs run under Wine, headless, in a prefix of the build folder
  # (discovering the tests while building runs them too).
  export WINEPREFIX=${WINEPREFIX:-$build_dir/wine}
  export WINEDEBUG=-all
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "=== Wine prefix in $WINEPREFIX (once)"
    "$(command -v wine64 || echo /usr/lib/wine/wine64)" wineboot -i >/dev/null 2>&1
  fi
fi

echo "=== velpra for Windows in $build_dir"
cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DVELPRA_WINDOWS_DEPS="$deps" -DVELPRA_WERROR=ON -DVELPRA_TESTS=$tests
if [ "$tests" = ON ]; then
  cmake --build "$build_dir" -j"$jobs"
else
  cmake --build "$build_dir" -j"$jobs" --target velpra velpra_tool ducto
fi

# The export tables: exactly these names, nothing else.
check_exports() {
  local file=$1
  shift
  local expected actual
  expected=$(printf '%s\n' "$@" | sort)
  local table
  table=$($triple-objdump -p "$file")
  actual=$(echo "$table" |
    awk '/\[Ordinal\/Name Pointer\] Table/ {on=1; next} on && /^[ \t]*\[/ {print $NF; next} on {on=0}' | sort)
  # Every exported address has its name: no export by ordinal only.
  if [ "$(echo "$table" | grep -c 'Export RVA$')" -ne $# ]; then
    actual="$actual (and exports without a name)"
  fi
  if [ "$expected" != "$actual" ]; then
    echo "$0: $(basename "$file") exports" >&2
    echo "$actual" >&2
    echo "instead of" >&2
    echo "$expected" >&2
    return 1
  fi
  echo "$(basename "$file") exports: $(echo $actual)"
}
check_exports "$build_dir/velpra.dll" VELJOB_Begin VELJOB_End VELJOB_GetErrInfo \
  VELPRA_OneFileBegin VELPRA_OneFileEnd VELPRA_GetTotalPages \
  VELPRA_OutputGlobalResources VELPRA_OutputOnePage
check_exports "$build_dir/Ducto.dll" CreateDecoder DecodeData DestroyDecoder \
  CreateEncoder EncodeData Encode_EOD DestroyEncoder Flush

# What hosts install carries no debugging information (the build folder's
# copies keep it).
for file in velpra.dll velpra.exe Ducto.dll; do
  $triple-strip --strip-debug -o "$out_dir/$file" "$build_dir/$file"
done
cp "$build_dir/libvelpra.dll.a" "$source_dir/include/velpra.h" "$out_dir/"
echo "=== Windows build in $out_dir"
