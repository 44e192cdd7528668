#!/usr/bin/env bash
# exports_test.sh LIBRARY — fails when the shared library exports internal
# symbols (the qx:: namespace, anonymous namespaces) or nothing at all.
set -euo pipefail
lib=$1
exports=$(nm -D --defined-only -C "$lib" | awk '$2 ~ /^[TWDBRVu]$/ { $1=""; $2=""; sub(/^  /, ""); print }')
[[ -n "$exports" ]] || { echo "no exported symbols in $lib" >&2; exit 1; }
leaks=$(grep -E '(^|[^A-Za-z_])qx::|\(anonymous namespace\)' <<<"$exports" || true)
if [[ -n "$leaks" ]]; then
  echo "internal symbols exported from $lib:" >&2
  echo "$leaks" >&2
  exit 1
fi
echo "$(wc -l <<<"$exports") exported symbols, none internal"
