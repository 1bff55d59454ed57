#!/usr/bin/env bash
# Builds the web page into build-web/site (index.html, the program's .js and
# .wasm with the bundled samples beside them), installing what is missing.
# The site is static: any web server can serve the folder as it is.
# JOBS (default: the processors this process may run on) is how many jobs
# the builds take at once, emcc's and Binaryen's own threads included.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
[[ $jobs =~ ^[1-9][0-9]*$ ]] || { echo "build_web: JOBS must be a number of jobs, not \"$jobs\"" >&2; exit 2; }
scripts/setup.sh web
export EMCC_CORES=$jobs BINARYEN_CORES=$jobs
# Debian's emcc runs its JavaScript optimizer on the first node of PATH; a
# node that is not Debian's own finds Debian's acorn only through NODE_PATH.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
# The fonts are converted by programs of the native build.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build -j "$jobs" --target make_standard_font make_screen_font > /dev/null
emcmake cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release -DMOVARIX_HOST_BUILD="$PWD/build" > /dev/null
cmake --build build-web -j "$jobs"
