#!/usr/bin/env bash
# Installs what the Windows build and its tests need, from Debian's packages:
# the native tools (scripts/setup.sh), the MinGW-w64 cross compiler, Wine to
# run the programs, and GoogleTest's sources to build it for Windows.
set -euo pipefail
"$(dirname "$0")/setup.sh"
pkgs=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 googletest)
missing=()
for p in "${pkgs[@]}"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
