#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# Installs what the Windows cross build needs on Debian 12 (run as root):
# the mingw-w64 cross compilers, wine for both bitnesses (wine32 is an i386
# package, so the i386 architecture is added first), nasm for FFmpeg's
# assembly and zlib for mingw. Safe to run again.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
apt-get update
apt-get install -y --no-install-recommends \
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 \
  wine wine64 wine32:i386 \
  nasm libz-mingw-w64-dev \
  dpkg-dev make pkgconf xz-utils
