#!/usr/bin/env bash
# Fails when a C++ file of the repository differs from what .clang-format
# makes of it, naming the files; with --fix, formats them in place.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.inc' ':!:*/fuzz_findings/*')
if [[ ${1:-} == --fix ]]; then
  clang-format -i "${files[@]}"
  exit 0
fi
drifted=()
for file in "${files[@]}"; do
  clang-format --dry-run -Werror "$file" > /dev/null 2>&1 || drifted+=("$file")
done
if [[ ${#drifted[@]} -gt 0 ]]; then
  echo "check_format: ${#drifted[@]} file(s) differ from .clang-format (scripts/check_format.sh --fix formats them):" >&2
  printf '  %s\n' "${drifted[@]}" >&2
  exit 1
fi
echo "check_format: ${#files[@]} files as .clang-format lays them out"
