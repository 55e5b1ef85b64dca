# Shared by run.sh and test.sh: packages, dependencies, configure and build,
# and the Wine prefix. Sourced, not run.

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
CACHE="${XDG_CACHE_HOME:-$HOME/.cache}"
export WINEPREFIX="${SUITE_WINEPREFIX:-$CACHE/companion-suite-wine}"
export WINEARCH=win64
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

quiet() {  # runs a command, shows its output only when it fails
  local log
  log="$(mktemp)"
  if ! "$@" >"$log" 2>&1; then
    echo "failed: $*" >&2
    tail -60 "$log" >&2
    rm -f "$log"
    return 1
  fi
  rm -f "$log"
}

setup_build() {  # $1: ON to build the tests too (in build/test, else build/run)
  if [ "$1" = ON ]; then BUILD="${BUILD_DIR:-$ROOT/build/test}"; else BUILD="${BUILD_DIR:-$ROOT/build/run}"; fi
  bash "$ROOT/scripts/packages.sh"
  local deps
  deps="$(bash "$ROOT/scripts/build-deps.sh")"
  quiet cmake -S "$ROOT" -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
    -DSUITE_DEPS_FILE="$deps" -DSUITE_TESTS="$1"
  # SUITE_TARGET builds one target only (and what it needs).
  quiet cmake --build "$BUILD" -j "$(nproc)" ${SUITE_TARGET:+--target "$SUITE_TARGET"}
}

# Creates the prefix once and gives it settings that do not depend on the
# machine. PREFIX_SETTINGS names the settings below: change it when they change,
# and existing prefixes get them on their next run.
PREFIX_SETTINGS=2
setup_prefix() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    rm -rf "$WINEPREFIX"
    mkdir -p "$(dirname "$WINEPREFIX")"
    quiet timeout 300 wineboot -i </dev/null
    quiet timeout 120 wineserver -w
  fi
  if [ "$(cat "$WINEPREFIX/.suite-ready" 2>/dev/null)" != "$PREFIX_SETTINGS" ]; then
    # A crashing program must end, not wait in a debugger dialog.
    quiet timeout 60 wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f </dev/null
    quiet timeout 60 wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ /d '' /f </dev/null
    quiet timeout 60 wine reg add 'HKLM\Software\Wow6432Node\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ /d '' /f </dev/null
    echo "$PREFIX_SETTINGS" > "$WINEPREFIX/.suite-ready"
  fi
}

# Starts a persistent wineserver and warms it (the first start is slow and
# would otherwise hang the first test).
start_wineserver() {
  # Fails when a server already runs for this prefix; that one serves then.
  wineserver -p 2>/dev/null || true
  timeout 120 wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}

# Under Xvfb there is no window manager: unmanaged windows close at once
# instead of waiting two seconds for one. On a desktop, windows are managed.
set_managed_windows() {  # Y or N
  if [ "$1" = N ]; then
    quiet timeout 60 wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f </dev/null
  else
    timeout 60 wine reg delete 'HKCU\Software\Wine\X11 Driver' /v Managed /f </dev/null >/dev/null 2>&1 || true
  fi
}

# For tests and benchmarks: fixed time zone and locale, a virtual display of
# our own, the prefix and a warm persistent wineserver; all stopped on exit.
XVFB_PID=""
stop_test_environment() {
  wineserver -k >/dev/null 2>&1 || true
  [ -z "$XVFB_PID" ] || kill "$XVFB_PID" >/dev/null 2>&1 || true
}
start_test_environment() {
  export TZ=UTC LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8
  trap stop_test_environment EXIT
  local n=$((100 + $$ % 400))
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  XVFB_PID=$!
  export DISPLAY=":$n"
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  setup_prefix
  start_wineserver
  set_managed_windows N
}
