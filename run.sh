#!/usr/bin/env bash
# Installs what is missing, builds Movarix and starts it on the bundled sample animations.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build -j "$(nproc)" --target movarix flidump
cd samples
exec ../build/shell/movarix "$@"
