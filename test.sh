#!/usr/bin/env bash
# Installs what is missing; checks that every C++ file is laid out as
# .clang-format says; builds Movarix twice (plain, and with the address and
# undefined-behaviour sanitizers) and runs every test in both; builds it once
# more optimised at link time, which fails on any One Definition Rule
# violation; then builds the web page, checks its decoders against the others,
# tests it in headless Chromium and Firefox against the plain build, and
# fuzzes the player and the other parsers of outside bytes.
#
# JOBS (default: the processors this process may run on) is how many jobs
# every build, link and test run takes at once, the web and fuzzing builds too.
set -euo pipefail
cd "$(dirname "$0")"
export JOBS=${JOBS:-$(nproc)}
[[ $JOBS =~ ^[1-9][0-9]*$ ]] || { echo "test.sh: JOBS must be a number of jobs, not \"$JOBS\"" >&2; exit 2; }
jobs=$JOBS
scripts/setup.sh test
# Every C++ file as the repository's .clang-format lays it out.
scripts/check_format.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOVARIX_TESTS=ON -DMOVARIX_BENCH=ON > /dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMOVARIX_SANITIZE=ON -DMOVARIX_TESTS=ON -DMOVARIX_BENCH=OFF > /dev/null
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions="$PWD/scripts/lsan.supp":print_suppressions=0 \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs" --timeout 600
cmake -S . -B build-odr -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOVARIX_ODR_CHECK=ON -DMOVARIX_BENCH=OFF \
  -DMOVARIX_LTO_JOBS="$jobs" > /dev/null
cmake --build build-odr -j "$jobs"
scripts/build_web.sh
# The page's decoders against the portable path, as the page runs them.
node build-web/bench/decode_speed.js --check 1000
node tests/web/page_tests.mjs build-web/site build/programs/movarix samples
# The same page tests in Firefox, over its own remote protocol (node 20 has
# its WebSocket client behind a flag).
node --experimental-websocket tests/web/page_tests.mjs build-web/site build/programs/movarix samples firefox
node --experimental-websocket tests/web/app_tests.mjs build-web/site samples firefox
node tests/web/app_tests.mjs build-web/site samples
# The fuzzer, built with clang, a minute from the committed corpus: any finding fails.
fuzz/run_fuzz.sh --smoke 60
