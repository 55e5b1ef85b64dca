#!/usr/bin/env bash
# Builds a program and starts it under Wine (default: Sentrel).
# Usage: scripts/run.sh [Sentrel|Tellvane|Ostrelo|Ferrowen|Almanor] [arguments...]
#        scripts/run.sh --check [program...]
# --check builds the whole configuration (a new tree: without the tests, as
# the README's build on Windows does) and starts the programs (default: all
# five) on a virtual display of its own, each until its main window shows,
# then closes it; it fails when anything does not build, a program shows no
# main window, shows any other window at start, or does not end with exit
# code 0 when closed. It uses a
# Wine prefix of its own (SUITE_CHECK_WINEPREFIX), set up as a user's machine
# is: the main program installed (the stand-in) and a Thunderbird profile.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

PROGRAMS=(Sentrel Tellvane Ostrelo Ferrowen Almanor)
is_program() { local p; for p in "${PROGRAMS[@]}"; do [ "$p" = "$1" ] && return 0; done; return 1; }

# The main window's caption begins with these words.
main_caption() {
  case "$1" in
    Sentrel) echo "File change monitoring with direct backup" ;;
    Tellvane) echo "Backup and restore Thunderbird mail data" ;;
    Ostrelo) echo "Start Velmora under different user account" ;;
    Ferrowen) echo "Ferrowen - Backup files from a portable device" ;;
    Almanor) echo "Configure backup schedules" ;;
  esac
}

# The viewable top-level windows of the display, one "id caption" a line.
viewable_windows() {
  local id name
  xwininfo -root -children 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) "\(.*\)": .*/\1 \2/p' |
    while read -r id name; do
      case "$name" in "Default IME"|"Wine"*) continue ;; esac
      if xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable'; then echo "$id $name"; fi
    done
}

# What a user's machine has: the main program installed and registered,
# Thunderbird with one profile, and the settings of a program used before
# (Tellvane asks for its backup folder at its first start, Almanor says that
# its settings file is missing).
prepare_user_machine() {
  local install="$WINEPREFIX/drive_c/Program Files/Velmora6"
  mkdir -p "$install"
  cp "$BUILD/bin/standin/Velmora.exe" "$install/Velmora.exe"
  quiet timeout 60 wine reg add 'HKLM\Software\Velmora6' /v Program /t REG_SZ \
    /d 'C:\Program Files\Velmora6\Velmora.exe' /f </dev/null
  local tb="$WINEPREFIX/drive_c/users/${USER:-$(id -un)}/AppData/Roaming/Thunderbird"
  if [ ! -f "$tb/profiles.ini" ]; then
    mkdir -p "$tb/Profiles/d.default-release"
    printf '[Install1234]\r\nDefault=Profiles/d.default-release\r\nLocked=1\r\n\r\n[Profile0]\r\nName=default-release\r\nIsRelative=1\r\nPath=Profiles/d.default-release\r\nDefault=1\r\n' \
      >"$tb/profiles.ini"
    printf '[1234]\r\nDefault=Profiles/d.default-release\r\nLocked=1\r\n' >"$tb/installs.ini"
  fi
  local settings="$WINEPREFIX/drive_c/users/${USER:-$(id -un)}/AppData/Roaming/Velmora6"
  mkdir -p "$settings" "$WINEPREFIX/drive_c/users/${USER:-$(id -un)}/Documents/Mail backup"
  [ -f "$settings/Tellvane.ini" ] ||
    printf '[Config]\r\nMailProfile=default-release\r\nBackupDirectory=C:\\users\\%s\\Documents\\Mail backup\\\r\n' \
      "${USER:-$(id -un)}" >"$settings/Tellvane.ini"
  [ -f "$settings/Almanor.ini" ] || printf '[Config]\r\nCount=0\r\n' >"$settings/Almanor.ini"
}

# Starts a program, waits for its main window, closes it; prints the time to
# the window.
check_program() {
  local program="$1" caption out start pid windows others ms rc
  caption="$(main_caption "$program")"
  out="$(mktemp)"
  start="${EPOCHREALTIME/./}"
  wine "$BUILD/bin/$program.exe" </dev/null >"$out" 2>&1 &
  pid=$!
  local deadline=$((SECONDS + 120)) shown=""
  while [ "$SECONDS" -lt "$deadline" ] && kill -0 "$pid" 2>/dev/null; do
    windows="$(viewable_windows)"
    if grep -qF " $caption" <<<"$windows"; then shown=1; break; fi
    sleep 0.05
  done
  ms=$(( (${EPOCHREALTIME/./} - start) / 1000 ))
  if [ -z "$shown" ]; then
    echo "check: $program showed no main window (\"$caption\") within 120 s; windows: ${windows:-none}" >&2
    kill "$pid" 2>/dev/null || true
    timeout 30 wine taskkill /F /IM "$program.exe" </dev/null >/dev/null 2>&1 || true
    rm -f "$out"
    return 1
  fi
  # Whatever else shows at start (an error box) is a failure too; give it
  # the time the window took to show.
  sleep "$(awk "BEGIN { print ($ms < 500 ? 500 : $ms) / 1000 }")"
  others="$(viewable_windows | grep -vF " $caption" || true)"
  timeout 60 wine taskkill /IM "$program.exe" </dev/null >/dev/null 2>&1 || true
  rc=0
  timeout 60 tail --pid="$pid" -f /dev/null || rc=124
  wait "$pid" || rc=$?
  rm -f "$out"
  if [ -n "$others" ]; then
    echo "check: $program showed other windows at start: $others" >&2
    return 1
  fi
  if [ "$rc" -ne 0 ]; then
    echo "check: $program did not end with exit code 0 when closed ($rc)" >&2
    return 1
  fi
  echo "check: $program showed its main window after $ms ms"
}

if [ "${1:-}" = --check ]; then
  shift
  programs=("$@")
  [ ${#programs[@]} -gt 0 ] || programs=("${PROGRAMS[@]}")
  for p in "${programs[@]}"; do is_program "$p" || die "run: no program \"$p\""; done
  setup_build RUN
  setup_build RUN standin
  export WINEPREFIX="${SUITE_CHECK_WINEPREFIX:-$CACHE/companion-suite-wine-check}"
  start_test_environment
  prepare_user_machine
  status=0
  for p in "${programs[@]}"; do check_program "$p" || status=1; done
  exit $status
fi

PROGRAM="${1:-Sentrel}"
[ $# -eq 0 ] || shift
is_program "$PROGRAM" || die "run: no program \"$PROGRAM\"; one of ${PROGRAMS[*]}"
setup_build RUN "$PROGRAM"
setup_prefix
use_prefix
set_managed_windows Y
exec wine "$BUILD/bin/$PROGRAM.exe" "$@"
