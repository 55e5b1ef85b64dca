#!/usr/bin/env bash
# Builds everything with the tests and runs them under Wine on a virtual display.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

setup_build ON

# Time zone and locale come from here, not from the machine.
export TZ=UTC LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8

XVFB_PID=""
stop() {
  wineserver -k >/dev/null 2>&1 || true
  [ -z "$XVFB_PID" ] || kill "$XVFB_PID" >/dev/null 2>&1 || true
}
trap stop EXIT

# A display of our own.
n=$((100 + $$ % 400))
while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
export DISPLAY=":$n"
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done

setup_prefix
start_wineserver
set_managed_windows N

cd "$BUILD"
ctest --output-on-failure -j "$(nproc)" "$@"
