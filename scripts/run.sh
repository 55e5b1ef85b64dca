#!/usr/bin/env bash
# Builds the programs and starts one under Wine (default: Sentrel).
# Usage: scripts/run.sh [Sentrel|Tellvane|Ostrelo|Ferrowen|Almanor] [arguments...]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

PROGRAM="${1:-Sentrel}"
[ $# -eq 0 ] || shift
setup_build OFF
setup_prefix
use_prefix
set_managed_windows Y
exec wine "$BUILD/bin/$PROGRAM.exe" "$@"
