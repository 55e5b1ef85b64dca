# shellcheck shell=bash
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

# One build tree serves both commands (BUILD_DIR, default build/). The test
# command configures it with the tests and builds everything; the run command
# builds only the programs it starts, in the tree as it is configured (without
# the tests in a new tree), so that a program started after the tests builds
# nothing again, and the tests after a program build only what is theirs.
BUILD="${BUILD_DIR:-$ROOT/build}"
# Parallel compilers and tests; SUITE_JOBS sets fewer on a shared machine.
JOBS="${SUITE_JOBS:-$(nproc)}"
setup_build() {  # $1: ON: with the tests, everything (or SUITE_TARGET); RUN: the targets named after it (none: all)
  local mode="$1"
  shift
  bash "$ROOT/scripts/packages.sh"
  local deps tests=()
  deps="$(bash "$ROOT/scripts/build-deps.sh")"
  if [ "$mode" = ON ]; then tests=(-DSUITE_TESTS=ON)
  elif [ ! -f "$BUILD/CMakeCache.txt" ]; then tests=(-DSUITE_TESTS=OFF); fi
  quiet cmake -S "$ROOT" -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
    -DSUITE_DEPS_FILE="$deps" "${tests[@]}"
  local targets=()
  if [ "$mode" = ON ]; then
    [ -z "${SUITE_TARGET:-}" ] || targets=(--target "$SUITE_TARGET")
  elif [ $# -gt 0 ]; then
    targets=(--target "$@")
  fi
  quiet cmake --build "$BUILD" -j "$JOBS" "${targets[@]}"
}

die() { echo "$*" >&2; exit 1; }

# Every prefix these scripts create carries this file from the start. A folder
# is only ever removed as a prefix when it is empty or carries it, so a
# mistyped SUITE_WINEPREFIX (a home folder, /) is refused, never wiped.
PREFIX_MARKER=.companion-suite-prefix
remove_prefix() {  # $1: folder; fails, removing nothing, when it is not ours
  local dir="$1"
  case "$dir" in
    /*) ;;
    *) echo "prefix: \"$dir\" is not an absolute path; set SUITE_WINEPREFIX to one" >&2; return 1 ;;
  esac
  if [ ! -e "$dir" ] && [ ! -L "$dir" ]; then return 0; fi
  # rmdir removes empty folders only.
  if [ -d "$dir" ] && [ ! -L "$dir" ]; then
    if rmdir "$dir" 2>/dev/null; then return 0; fi
    if [ -f "$dir/$PREFIX_MARKER" ]; then rm -rf "$dir"; return; fi
  fi
  echo "prefix: \"$dir\" is neither an empty folder nor a Wine prefix these scripts created;" \
       "refusing to remove it. Point SUITE_WINEPREFIX to a new folder." >&2
  return 1
}

# Creates the prefix once and gives it settings that do not depend on the
# machine. PREFIX_SETTINGS names the settings below: change it when they change,
# and existing prefixes get them on their next run.
PREFIX_SETTINGS=3
setup_prefix() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    # Nothing there, or a creation that did not finish.
    remove_prefix "$WINEPREFIX" || exit 1
    mkdir -p "$WINEPREFIX"
    echo "Wine prefix created by the companion suite's scripts; they may remove it." \
      > "$WINEPREFIX/$PREFIX_MARKER"
    quiet timeout 300 wineboot -i </dev/null
    quiet timeout 120 wineserver -w
  fi
  if [ "$(cat "$WINEPREFIX/.suite-ready" 2>/dev/null)" != "$PREFIX_SETTINGS" ]; then
    # A crashing program must end, not wait in a debugger dialog.
    quiet timeout 60 wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f </dev/null
    quiet timeout 60 wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ /d '' /f </dev/null
    quiet timeout 60 wine reg add 'HKLM\Software\Wow6432Node\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ /d '' /f </dev/null
    # The Task Scheduler service: started now and with every later session
    # (a fresh prefix has it stopped, so the programs could not connect).
    quiet timeout 60 wine reg add 'HKLM\System\CurrentControlSet\Services\Schedule' /v Start /t REG_DWORD /d 2 /f </dev/null
    timeout 60 wine net start Schedule </dev/null >/dev/null 2>&1 || true
    echo "$PREFIX_SETTINGS" > "$WINEPREFIX/.suite-ready"
  fi
}

# Runs that use a prefix (test runs, benchmarks, run.sh) hold a shared lock on
# this file, on fd 9, until they end; the processes they start inherit it.
# A run stops the prefix's wineserver only when it started that server and
# can take the lock exclusively: no other run uses the server any more.
use_prefix() {
  exec 9>>"$WINEPREFIX/.suite-runs.lock"
  flock -s 9
}

# Starts a persistent wineserver and warms it (the first start is slow and
# would otherwise hang the first test). A server that already runs for the
# prefix serves instead and is left running. Ours lingers a minute after its
# last process, so one left to a run that still uses it ends by itself.
SERVER_STARTED=""
start_wineserver() {
  # Exit code 0: started; 2: one already runs. The server keeps no lock.
  if wineserver -p60 9>&- 2>/dev/null; then SERVER_STARTED=1; fi
  timeout 120 wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}
stop_wineserver() {
  [ -n "$SERVER_STARTED" ] || return 0
  # Fails while another run holds its shared lock.
  flock -x -n 9 || return 0
  timeout 60 wineserver -k >/dev/null 2>&1 || true
  timeout 60 wineserver -w >/dev/null 2>&1 || true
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

# A virtual display of our own on a free display number. Ready means our
# Xvfb owns the display's lock and answers; otherwise the run ends.
XVFB_PID=""
start_display() {
  command -v Xvfb >/dev/null || die "display: Xvfb is not on the PATH (Debian package xvfb)"
  command -v xdpyinfo >/dev/null || die "display: xdpyinfo is not on the PATH (Debian package x11-utils)"
  local n=$((100 + $$ % 400)) log
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  log="$(mktemp)"
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$log" 2>&1 &
  XVFB_PID=$!
  export DISPLAY=":$n"
  local deadline=$((SECONDS + 20))
  while [ "$SECONDS" -lt "$deadline" ]; do
    if ! kill -0 "$XVFB_PID" 2>/dev/null; then
      echo "display: Xvfb for display :$n ended at start:" >&2
      tail -20 "$log" >&2
      rm -f "$log"
      XVFB_PID=""
      exit 1
    fi
    if [ "$(tr -dc 0-9 2>/dev/null <"/tmp/.X$n-lock")" = "$XVFB_PID" ] \
       && xdpyinfo -display ":$n" >/dev/null 2>&1; then
      rm -f "$log"
      return 0
    fi
    sleep 0.1
  done
  echo "display: :$n did not come up within 20 s:" >&2
  tail -20 "$log" >&2
  rm -f "$log"
  exit 1
}

# For tests and benchmarks: fixed time zone and locale, a virtual display of
# our own, the prefix and a warm persistent wineserver; stopped on exit as far
# as they are ours.
stop_test_environment() {
  stop_wineserver
  [ -z "$XVFB_PID" ] || kill "$XVFB_PID" >/dev/null 2>&1 || true
}
start_test_environment() {
  export TZ=UTC LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8
  trap stop_test_environment EXIT
  start_display
  setup_prefix
  use_prefix
  start_wineserver
  set_managed_windows N
}
