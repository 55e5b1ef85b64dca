#!/usr/bin/env bash
# Checks remove_prefix on temporary folders: it removes nothing that is not
# an empty folder or a prefix the scripts created.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../common.sh"

T="$(mktemp -d)"
trap 'rm -rf "$T"' EXIT
failures=0
check() {  # $1: description; $2: expected result (removed|kept); $3: folder
  local got=kept
  if remove_prefix "$3" 2>/dev/null; then got=removed; fi
  [ -e "$3" ] || [ -L "$3" ] || [ "$got" = removed ] || got="removed although refused"
  if [ "$got" != "$2" ]; then echo "FAIL: $1: $got, expected $2"; failures=$((failures + 1)); fi
}

mkdir "$T/empty";                                             check "empty folder" removed "$T/empty"
mkdir "$T/ours"; touch "$T/ours/$PREFIX_MARKER" "$T/ours/x";  check "marked prefix" removed "$T/ours"
mkdir -p "$T/home/docs"; echo keep > "$T/home/docs/a";        check "unmarked folder" kept "$T/home"
mkdir -p "$T/wine/drive_c"; touch "$T/wine/system.reg";       check "foreign prefix" kept "$T/wine"
echo keep > "$T/file";                                        check "a file" kept "$T/file"
ln -s "$T/ours2" "$T/link"; mkdir "$T/ours2"; touch "$T/ours2/$PREFIX_MARKER"
                                                              check "link to a marked prefix" kept "$T/link"
cd "$T"; mkdir rel; touch "rel/$PREFIX_MARKER";              check "relative path" kept rel; cd - >/dev/null
check "missing folder" removed "$T/missing"
[ -f "$T/home/docs/a" ] && [ -f "$T/ours2/$PREFIX_MARKER" ] || { echo "FAIL: contents touched"; failures=$((failures + 1)); }

# Refusal says why.
msg="$(remove_prefix "$T/home" 2>&1 || true)"
grep -q "refusing to remove" <<<"$msg" || { echo "FAIL: no refusal message: $msg"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] && echo "prefix guard: all cases passed"
exit $((failures > 0))
