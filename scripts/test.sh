#!/usr/bin/env bash
# Builds everything with the tests and runs them under Wine on a virtual display.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

setup_build ON

start_test_environment

cd "$BUILD"
ctest --output-on-failure -j "$JOBS" "$@"
