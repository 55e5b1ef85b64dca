#!/usr/bin/env bash
# Builds the benchmarks and runs each of them under Wine on a virtual display.
# Usage: bench/run.sh [name...]   (default: every program in bin/bench)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"

SUITE_TARGET=benchmarks setup_build ON

start_test_environment

if [ $# -gt 0 ]; then names=("$@"); else
  names=()
  for exe in "$BUILD"/bin/bench/*.exe; do names+=("$(basename "$exe" .exe)"); done
fi
out="$(mktemp)"
status=0
for name in "${names[@]}"; do
  echo "== $name"
  args=()
  # IniFileBench leaves its files in a folder of ours (Wine's Z: is /), where
  # Python's configparser reads the same files.
  if [ "$name" = IniFileBench ]; then ini_dir="$(mktemp -d)"; args=("Z:${ini_dir//\//\\}"); fi
  # BENCH_ARGS go to every program named (for example CopyEngineBench --small-only).
  if [ -n "${BENCH_ARGS:-}" ]; then read -r -a extra <<<"$BENCH_ARGS"; args+=("${extra[@]}"); fi
  # Wine's output goes to a file, never into a pipe.
  # The watchdog's runs copy 20,000 files one thread each: minutes on a busy machine.
  # The copy engine's runs alternate with cp -p, the floor and the tools: about 20 minutes.
  case "$name" in WatchdogBench|CopyEngineBench) limit=3600 ;; *) limit=900 ;; esac
  if ! timeout "$limit" wine "$BUILD/bin/bench/$name.exe" "${args[@]}" </dev/null >"$out" 2>&1; then status=1; fi
  grep -v -e '^[0-9a-f]*:err:' -e '^[0-9a-f]*:fixme:' "$out" || true
  if [ "$name" = IniFileBench ]; then
    /usr/bin/python3 "$ROOT/bench/IniFileBench.py" "$ini_dir" || status=1
    rm -rf "$ini_dir"
  fi
done
rm -f "$out"
exit $status
