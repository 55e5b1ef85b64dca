#!/usr/bin/env bash
# Cross-builds the libraries that Debian has no mingw package for (PCRE2 static,
# OpenSSL 3 DLLs) from Debian's source packages into a cache outside the clone.
# A second run finds the cache and only prints the path of its deps.cmake.
#
# The cache holds one folder per key (source versions, compiler version, this
# script). A build runs under an exclusive lock on $CACHE_ROOT/.lock, in a
# staging folder that gets the key's name only once complete: two runs never
# build into one folder, a second run waits and then uses the first one's
# build, and no run reads a half-built one. Builds are never removed
# automatically, since any of them may still serve another clone (or an older
# version of this script) and each takes under 10 MB: remove folders from the
# cache by hand when no clone uses them; a run rebuilds what it misses.
set -euo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
CACHE_ROOT="${DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/companion-suite-deps}"
HOST=x86_64-w64-mingw32
JOBS="$(nproc)"

# The source descriptions of the security suite are not served: ask for the
# release suite explicitly. The .dsc names carry the versions.
SOURCES=(pcre2/bookworm openssl/bookworm)
DSCS="$(apt-get source --print-uris -qq "${SOURCES[@]}" 2>/dev/null | grep -o "[^/']*\.dsc'" | tr -d "'" || true)"
PCRE2_VERSION="$(grep '^pcre2_' <<<"$DSCS" || true)"
OPENSSL_VERSION="$(grep '^openssl_' <<<"$DSCS" || true)"
[ -n "$PCRE2_VERSION" ] && [ -n "$OPENSSL_VERSION" ] || {
  echo "build-deps: no source packages for pcre2/openssl (deb-src missing?)" >&2; exit 1; }
COMPILER="$($HOST-gcc-posix -dumpfullversion)"
KEY="$(printf '%s\n' "$PCRE2_VERSION" "$OPENSSL_VERSION" "$COMPILER" "$(sha1sum "$0" | cut -c1-40)" \
       | sha1sum | cut -c1-12)"
PREFIX="$CACHE_ROOT/$KEY"
STAMP="$PREFIX/.complete"

if [ ! -f "$STAMP" ]; then
  mkdir -p "$CACHE_ROOT"
  exec 9>>"$CACHE_ROOT/.lock"
  if ! flock -n 9; then
    echo "build-deps: waiting for another run that builds into $CACHE_ROOT" >&2
    flock 9
  fi
fi
if [ ! -f "$STAMP" ]; then
  [ ! -e "$PREFIX" ] || { echo "build-deps: $PREFIX is incomplete; remove it" >&2; exit 1; }
  # Staging folders left by a run killed outright; under the lock none is in use.
  find "$CACHE_ROOT" -mindepth 1 -maxdepth 1 -type d -regextype posix-extended \
    -regex '.*/\.build-[0-9a-f]{12}\.[A-Za-z0-9]{6}' -exec rm -rf {} +
  STAGE="$(mktemp -d "$CACHE_ROOT/.build-$KEY.XXXXXX")"
  WORK="$(mktemp -d)"
  trap 'rm -rf "$WORK" "$STAGE"' EXIT
  LOG="$WORK/build.log"
  fail() { echo "build-deps: $1 failed; last lines of the log:" >&2; tail -40 "$LOG" >&2; exit 1; }

  (cd "$WORK" && apt-get source -qq --download-only "${SOURCES[@]}" >>"$LOG" 2>&1 \
     && for d in *.dsc; do dpkg-source -x --skip-patches "$d" >>"$LOG" 2>&1; done) \
    || fail "fetching the source packages"

  # PCRE2: static, 8 and 16-bit code units, no JIT.
  src="$(find "$WORK" -maxdepth 1 -type d -name 'pcre2-*' | head -1)"
  cmake -S "$src" -B "$WORK/pcre2-build" \
      -DCMAKE_TOOLCHAIN_FILE="$HERE/../cmake/mingw-w64-x86_64.cmake" \
      -DCMAKE_CROSSCOMPILING_EMULATOR= \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$STAGE/pcre2" \
      -DBUILD_SHARED_LIBS=OFF -DPCRE2_BUILD_PCRE2_8=ON -DPCRE2_BUILD_PCRE2_16=ON \
      -DPCRE2_BUILD_PCRE2_32=OFF -DPCRE2_SUPPORT_JIT=OFF -DPCRE2_SUPPORT_UNICODE=ON \
      -DPCRE2_BUILD_TESTS=OFF -DPCRE2_BUILD_PCRE2GREP=OFF \
      -DPCRE2_SUPPORT_LIBBZ2=OFF -DPCRE2_SUPPORT_LIBZ=OFF \
      -DPCRE2_SUPPORT_LIBEDIT=OFF -DPCRE2_SUPPORT_LIBREADLINE=OFF >>"$LOG" 2>&1 \
    && cmake --build "$WORK/pcre2-build" -j "$JOBS" >>"$LOG" 2>&1 \
    && cmake --install "$WORK/pcre2-build" >>"$LOG" 2>&1 \
    || fail "PCRE2"

  # OpenSSL 3: the two DLLs only; programs load them at run time from their folder.
  src="$(find "$WORK" -maxdepth 1 -type d -name 'openssl-*' | head -1)"
  (cd "$src" && ./Configure mingw64 --cross-compile-prefix=$HOST- --libdir=lib \
        no-tests no-autoload-config no-legacy shared >>"$LOG" 2>&1 \
     && make -j "$JOBS" build_libs >>"$LOG" 2>&1 \
     && mkdir -p "$STAGE/openssl/bin" \
     && cp libcrypto-3-x64.dll libssl-3-x64.dll "$STAGE/openssl/bin/" \
     && $HOST-strip "$STAGE/openssl/bin/"*.dll) \
    || fail "OpenSSL"

  # The paths are those the folder has once renamed.
  cat > "$STAGE/deps.cmake" <<CMAKE
set(PCRE2_ROOT "$PREFIX/pcre2")
set(OPENSSL_DLL_DIR "$PREFIX/openssl/bin")
CMAKE
  touch "$STAGE/.complete"
  chmod 755 "$STAGE"
  mv -T "$STAGE" "$PREFIX"
fi

echo "$PREFIX/deps.cmake"
