#!/usr/bin/env bash
# Checks the system packages the build needs ("run") or the tests need too ("test").
# Missing ones are installed with apt-get when run as root; otherwise they are named and we stop.
set -euo pipefail
purpose=${1:-run}
missing=()

have() { command -v "$1" >/dev/null 2>&1; }

have cmake || missing+=(cmake)
have g++ || missing+=(g++)
have make || missing+=(make)
have pkg-config || missing+=(pkg-config)
# The integrity check's CRC-32; its static archive, as the program links it.
if ! have pkg-config || ! pkg-config --exists libdeflate || ! ls /usr/lib/*/libdeflate.a >/dev/null 2>&1; then
  missing+=(libdeflate-dev)
fi

if [ "$purpose" = test ]; then
  [ -e /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev)
  # zlib's crc32: the reference the integrity record is checked against.
  [ -e /usr/include/zlib.h ] || missing+=(zlib1g-dev)
  have tmux || missing+=(tmux)
  # The .deb of the package test: its dependency list.
  have dpkg-shlibdeps || missing+=(dpkg-dev)
  # The saves that keep an access control list.
  have setfacl || missing+=(acl)
  ls /usr/lib/*/faketime/libfaketime.so.1 >/dev/null 2>&1 || missing+=(libfaketime)
  [ -e /usr/share/zoneinfo/Europe/Berlin ] || missing+=(tzdata)
  # The terminfo library, which the reader of terminal descriptions is compared with (the
  # program itself does not link it).
  if ! have pkg-config || ! pkg-config --exists tinfo; then missing+=(libncurses-dev); fi
  # Other terminals' entries (st's keypad mode among them).
  [ -e /usr/share/terminfo/s/st-256color ] || [ -e /lib/terminfo/s/st-256color ] || missing+=(ncurses-term)
  have clang++ || missing+=(clang)
  have clang-format || missing+=(clang-format)
  have run-clang-tidy || missing+=(clang-tidy)
  rt=$(clang++ -print-runtime-dir 2>/dev/null || true)
  rt=${rt%%$'\n'*}
  if [ -z "$rt" ] || ! ls "$rt"/libclang_rt.fuzzer*.a >/dev/null 2>&1 && ! ls "$rt"/../linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
    missing+=(libclang-rt-dev)
  fi
  # The 8-bit locales the screen and keys are tested under are made from the locales package.
  [ -d /usr/share/i18n/locales ] || missing+=(locales)
fi

# The test locales, made where they are missing (as root; otherwise named).
eight_bit_locales=(de_DE.ISO-8859-1 ru_RU.KOI8-R)
locales_missing() {
  local have_locales
  have_locales=$(locale -a 2>/dev/null | tr 'A-Z' 'a-z' | tr -d '_-')
  for name in "${eight_bit_locales[@]}"; do
    grep -qx "$(tr 'A-Z' 'a-z' <<<"$name" | tr -d '_-')" <<<"$have_locales" || echo "$name"
  done
}
make_locales() {
  [ "$purpose" = test ] || return 0
  local name
  for name in $(locales_missing); do
    if [ "$EUID" -eq 0 ]; then
      echo "Making the locale $name for the tests" >&2
      localedef -i "${name%%.*}" -f "${name#*.}" "$name" >&2
    else
      echo "The tests need the locale $name: sudo localedef -i ${name%%.*} -f ${name#*.} $name" >&2
      return 1
    fi
  done
}

if [ ${#missing[@]} -eq 0 ]; then
  make_locales
  exit
fi

if [ "$EUID" -eq 0 ] && have apt-get; then
  echo "Installing the missing system packages: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >&2 || true
  apt-get install -y -qq "${missing[@]}" >&2
  make_locales
  exit
fi

echo "Quorvale needs these system packages: ${missing[*]}" >&2
echo "Install them, for example with: sudo apt-get install ${missing[*]}" >&2
exit 1
