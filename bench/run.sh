#!/usr/bin/env bash
# Builds the benchmarks and runs each of them under Wine on a virtual display.
# Usage: bench/run.sh [name...]   (default: every program in bin/bench)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"

SUITE_TARGET=benchmarks setup_build ON

export TZ=UTC LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8

XVFB_PID=""
stop() {
  wineserver -k >/dev/null 2>&1 || true
  [ -z "$XVFB_PID" ] || kill "$XVFB_PID" >/dev/null 2>&1 || true
}
trap stop EXIT

n=$((100 + $$ % 400))
while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
export DISPLAY=":$n"
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done

setup_prefix
start_wineserver

if [ $# -gt 0 ]; then names=("$@"); else
  names=()
  for exe in "$BUILD"/bin/bench/*.exe; do names+=("$(basename "$exe" .exe)"); done
fi
out="$(mktemp)"
status=0
for name in "${names[@]}"; do
  echo "== $name"
  # Wine's output goes to a file, never into a pipe.
  if ! timeout 900 wine "$BUILD/bin/bench/$name.exe" </dev/null >"$out" 2>&1; then status=1; fi
  grep -v -e '^[0-9a-f]*:err:' -e '^[0-9a-f]*:fixme:' "$out" || true
done
rm -f "$out"
exit $status
