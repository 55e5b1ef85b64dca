#!/usr/bin/env bash
# Puts the machine under a CPU load, for running the tests as a busy CI
# machine would: one busy process per core (or the number given), at normal
# priority.
# Usage: scripts/load.sh start [N] | stop | status
set -euo pipefail
PIDFILE="${SUITE_LOAD_PIDFILE:-${TMPDIR:-/tmp}/companion-suite-load.pids}"

stop() {
  [ -f "$PIDFILE" ] || return 0
  while read -r pid; do kill "$pid" 2>/dev/null || true; done <"$PIDFILE"
  rm -f "$PIDFILE"
}

case "${1:-}" in
  start)
    stop
    n="${2:-$(nproc)}"
    for _ in $(seq "$n"); do
      # A shell loop that only burns CPU; it ends when stopped.
      nohup sh -c 'while :; do :; done' >/dev/null 2>&1 &
      echo $! >>"$PIDFILE"
    done
    echo "load: $n busy processes started (scripts/load.sh stop ends them)"
    ;;
  stop) stop; echo "load: stopped" ;;
  status)
    if [ -f "$PIDFILE" ]; then echo "load: $(wc -l <"$PIDFILE") busy processes"; else echo "load: none"; fi
    ;;
  *) echo "usage: $0 start [N] | stop | status" >&2; exit 2 ;;
esac
