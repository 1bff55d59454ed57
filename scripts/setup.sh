#!/usr/bin/env bash
# Installs what Movarix needs on Debian 12, only what is missing.
#   scripts/setup.sh          what building and showing the viewer needs (./run.sh)
#   scripts/setup.sh web      that, and what building the web page needs (./run.sh --web)
#   scripts/setup.sh test     everything the test command runs (./test.sh)
set -euo pipefail
purpose=${1:-run}
# Building movarix and flidump, and showing the viewer in a window or a terminal.
run_packages=(
  cmake ninja-build g++ pkg-config
  zlib1g-dev libpng-dev libsdl2-dev libchafa-dev libglib2.0-dev
  console-setup-linux
)
# The web page: Emscripten and the node it runs on.
web_packages=(emscripten node-acorn nodejs python3)
# The tests, the sanitized and fuzzing builds, the benchmarks, the window,
# terminal, page and package tests.
test_packages=(
  clang libclang-rt-14-dev clang-format
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool imagemagick tmux python3-pil xterm pv
  binutils file dpkg-dev desktop-file-utils appstream man-db lintian
  xdg-utils libglib2.0-bin shared-mime-info x11-utils
  libx11-dev openbox fontconfig fonts-dejavu-core fonts-liberation fonts-noto-mono
  chromium firefox-esr
  ffmpeg python3-pil
)
case "$purpose" in
  run) packages=("${run_packages[@]}") ;;
  web) packages=("${run_packages[@]}" "${web_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${web_packages[@]}" "${test_packages[@]}") ;;
  *)
    echo "setup.sh: say run, web or test, not \"$purpose\"" >&2
    exit 2
    ;;
esac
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
