#!/usr/bin/env bash
# consumer_test.sh SOURCE_DIR BUILD_DIR CXX
# Installs BUILD_DIR into a temporary prefix, then builds and runs every
# example against it, once with find_package(qxcommon CONFIG) and once with
# pkg-config.
set -euo pipefail
src=$1 build=$2 cxx=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/qxconsumer.XXXXXX")
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null

if [[ -x "$work/prefix/bin/qxtool" ]]; then
  "$work/prefix/bin/qxtool" --version >/dev/null || { echo "the installed qxtool does not run" >&2; exit 1; }
  [[ -f "$work/prefix/share/bash-completion/completions/qxtool" ]] \
    || { echo "the bash completion of qxtool is not installed" >&2; exit 1; }
  if command -v help2man >/dev/null; then
    [[ -f "$work/prefix/share/man/man1/qxtool.1" ]] || { echo "the qxtool man page is not installed" >&2; exit 1; }
  fi
fi

echo "-- find_package"
cmake -S "$src/examples" -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" \
      -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
cmake --build "$work/cmake" >/dev/null
for src_file in "$src"/examples/*.cpp; do
  name=$(basename "$src_file" .cpp)
  "$work/cmake/$name" </dev/null >/dev/null || { echo "example $name (find_package) failed" >&2; exit 1; }
done

echo "-- pkg-config"
libdir=$(dirname "$(find "$work/prefix" -name qxcommon.pc | head -n 1)")
export PKG_CONFIG_PATH="$libdir"
flags=$(pkg-config --cflags --libs qxcommon)
mkdir -p "$work/pc"
for src_file in "$src"/examples/*.cpp; do
  name=$(basename "$src_file" .cpp)
  # shellcheck disable=SC2086
  "$cxx" -std=c++17 -Wall -Wextra -Werror "$src_file" -o "$work/pc/$name" $flags \
         -Wl,-rpath,"$(dirname "$libdir")" -pthread
  "$work/pc/$name" </dev/null >/dev/null || { echo "example $name (pkg-config) failed" >&2; exit 1; }
done
echo "consumer test passed"
