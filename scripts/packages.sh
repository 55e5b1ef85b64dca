#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need, when missing.
set -euo pipefail

PACKAGES=(
  cmake make g++-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64
  libz-mingw-w64-dev googletest
  wine wine64 xvfb x11-utils
  locales gettext gzip unzip p7zip-full python3 python3-cryptography python3-aiosmtpd openssl liblnk-utils
  dpkg-dev perl
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

# Source packages come from the deb-src entries of the machine's own archive.
if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    $SUDO sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
      | $SUDO tee /etc/apt/sources.list.d/debian-src.sources >/dev/null
  elif [ -f /etc/apt/sources.list ]; then
    grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' \
      | $SUDO tee /etc/apt/sources.list.d/debian-src.list >/dev/null
  fi
  missing+=("--update")
fi

if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  log="$(mktemp)"
  pkgs=()
  for p in "${missing[@]}"; do [ "$p" = "--update" ] || pkgs+=("$p"); done
  if ! { $SUDO apt-get update -qq &&
         { [ ${#pkgs[@]} -eq 0 ] ||
           $SUDO apt-get install -y -qq --no-install-recommends "${pkgs[@]}"; }; } >"$log" 2>&1; then
    echo "packages: installing ${pkgs[*]} failed:" >&2
    tail -40 "$log" >&2
    rm -f "$log"
    exit 1
  fi
  rm -f "$log"
fi

# The tests set their locale; Wine takes it from the host's locale names.
for loc in en_US de_DE; do
  if ! locale -a 2>/dev/null | grep -qi "^$loc\.utf-\?8$"; then
    $SUDO sed -i "s/^# *\($loc.UTF-8 UTF-8\)/\1/" /etc/locale.gen
    grep -q "^$loc.UTF-8 UTF-8" /etc/locale.gen || echo "$loc.UTF-8 UTF-8" | $SUDO tee -a /etc/locale.gen >/dev/null
    need_gen=1
  fi
done
[ -z "${need_gen:-}" ] || $SUDO locale-gen >/dev/null
