#!/usr/bin/env bash
# Installs what building and testing Movarix needs on Debian 12, only what is missing.
set -euo pipefail
packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libpng-dev libsdl2-dev libchafa-dev libglib2.0-dev
  console-setup-linux
  xvfb xauth xdotool imagemagick tmux
  binutils file dpkg-dev desktop-file-utils appstream man-db lintian
  libx11-dev openbox fontconfig fonts-dejavu-core fonts-liberation fonts-noto-mono
  emscripten node-acorn nodejs python3 chromium
)
missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
