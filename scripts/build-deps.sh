#!/usr/bin/env bash
# Cross-builds the libraries that Debian has no mingw package for (PCRE2 static,
# OpenSSL 3 DLLs) from Debian's source packages into a cache outside the clone.
# A second run finds the cache and only prints the path of its deps.cmake.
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
  rm -rf "$PREFIX"
  mkdir -p "$PREFIX"
  WORK="$(mktemp -d)"
  trap 'rm -rf "$WORK"' EXIT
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
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX/pcre2" \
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
     && mkdir -p "$PREFIX/openssl/bin" \
     && cp libcrypto-3-x64.dll libssl-3-x64.dll "$PREFIX/openssl/bin/" \
     && $HOST-strip "$PREFIX/openssl/bin/"*.dll) \
    || fail "OpenSSL"

  cat > "$PREFIX/deps.cmake" <<CMAKE
set(PCRE2_ROOT "$PREFIX/pcre2")
set(OPENSSL_DLL_DIR "$PREFIX/openssl/bin")
CMAKE
  touch "$STAMP"
  # Older builds (other versions or an older script) are no longer used.
  find "$CACHE_ROOT" -mindepth 1 -maxdepth 1 -type d ! -name "$KEY" -exec rm -rf {} +
fi

echo "$PREFIX/deps.cmake"
