#!/usr/bin/env bash
# Installs what is missing, builds Movarix and starts it on the bundled sample animations;
# with --web, builds the web page instead and serves it on http://127.0.0.1:8086/.
set -euo pipefail
cd "$(dirname "$0")"
if [[ "${1:-}" == "--web" ]]; then
  # The page, served from this machine only; PORT chooses another port.
  scripts/build_web.sh
  port="${PORT:-8086}"
  echo "Movarix is on http://127.0.0.1:$port/ (Ctrl+C stops the server)"
  exec python3 -m http.server --bind 127.0.0.1 --directory build-web/site "$port"
fi
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build -j "$(nproc)" --target movarix flidump
cd samples
exec ../build/programs/movarix "$@"
