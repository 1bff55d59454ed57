#!/usr/bin/env bash
# Checks that programs are built as a Debian package builds them: position
# independent, their relocated data locked read-only at start (full RELRO,
# BIND_NOW), a guarded stack and checked calls wherever they make calls that
# can be checked. First it shows that the check finds each fault, on small
# programs built without one of them.
# Usage: hardening_test.sh COMPILER PROGRAM...
set -uo pipefail
compiler=$1
shift
work=$(mktemp -d "${TMPDIR:-/tmp}/movarix-hardening-XXXXXX") || { echo "FAILED: no temporary folder"; exit 1; }
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# The calls glibc has a checked form of (__NAME_chk), as far as our programs
# could make them.
checkable='memcpy|memmove|memset|mempcpy|stpcpy|stpncpy|strcpy|strncpy|strcat|strncat|sprintf|snprintf|vsprintf|vsnprintf|printf|vprintf|fprintf|vfprintf|dprintf|vdprintf|fgets|fread|read|pread|pread64|readlink|readlinkat|getcwd|realpath|recv|recvfrom|poll|ppoll|longjmp|wcscpy|wmemcpy|wmemset|mbstowcs|wcstombs'

# Prints what the program lacks, one line each; nothing when it lacks nothing.
lacks() {
  local program=$1 headers dynamic symbols
  headers=$(readelf -lW "$program" 2>&1) || { echo "readelf cannot read it: $headers"; return; }
  dynamic=$(readelf -dW "$program")
  symbols=$(readelf --dyn-syms -W "$program" | awk '$7 == "UND" { sub(/@.*/, "", $8); print $8 }')
  [[ "$(readelf -hW "$program" | awk '/Type:/ { print $2 }')" == DYN ]] &&
    grep -Eq 'FLAGS_1.* PIE( |$)' <<< "$dynamic" || echo "position independence (PIE)"
  grep -q 'GNU_RELRO' <<< "$headers" || echo "RELRO"
  # A writable object placed in the read-only data makes the linker map all of it writable.
  readelf -SW "$program" | grep -Eq '\] \.rodata +PROGBITS +([^ ]+ +){4}[A-Z]*W' && echo "read-only data: .rodata is writable"
  grep -Eq '\(BIND_NOW\)|FLAGS\).*BIND_NOW|FLAGS_1.* NOW( |$)' <<< "$dynamic" || echo "BIND_NOW"
  grep -qx '__stack_chk_fail' <<< "$symbols" || echo "the stack protector"
  if grep -Eqx "($checkable)" <<< "$symbols" && ! grep -Eqx "__($checkable)_chk" <<< "$symbols"; then
    echo "checked calls (_FORTIFY_SOURCE): only $(grep -Ex "($checkable)" <<< "$symbols" | tr '\n' ' ')"
  fi
}

# --- the check finds each fault
cat > "$work/small.cpp" << 'EOF'
#include <cstdio>
#include <cstring>
#include <unistd.h>
#ifdef WRITABLE_RODATA
__attribute__((used, section(".rodata.mark"))) const volatile int mark = 1;
#endif
// Sizes the compiler cannot know, so that the checks stay in.
int main(int argc, char** argv) {
    char name[64];
    std::snprintf(name, static_cast<std::size_t>(argc) * 16, "%s", argv[0]);
    char copy[64];
    std::memcpy(copy, name, std::strlen(name) + 1);
    char bytes[16];
    if (argc > 5 && read(0, bytes, static_cast<std::size_t>(argc)) > 0) return bytes[0];
    std::puts(copy);
    return 0;
}
EOF
hardened=(-O2 -fPIE -pie -fstack-protector-strong -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 -Wl,-z,relro -Wl,-z,now)
# What the small program lacks (each line up to its colon, joined by ;), and how it is built.
cases=(
  "|"
  "position independence (PIE)|-fno-PIE -no-pie"
  "RELRO|-Wl,-z,norelro"
  "BIND_NOW|-Wl,-z,lazy"
  "the stack protector|-fno-stack-protector"
  "checked calls (_FORTIFY_SOURCE)|-U_FORTIFY_SOURCE"
  "RELRO;read-only data|-DWRITABLE_RODATA"
)
for case in "${cases[@]}"; do
  IFS='|' read -r expected flags <<< "$case"
  # shellcheck disable=SC2086 # the flags are words
  if ! "$compiler" "${hardened[@]}" $flags "$work/small.cpp" -o "$work/small" > "$work/compile.txt" 2>&1; then
    cat "$work/compile.txt"
    fail "cannot build the small program with: $flags"
    continue
  fi
  found=$(lacks "$work/small" | cut -d: -f1 | paste -sd ';')
  [[ "$found" == "$expected" ]] ||
    fail "built with ${flags:-every flag}, the small program should lack ${expected:-nothing}, not: ${found:-nothing}"
done

# --- the programs
for program in "$@"; do
  found=$(lacks "$program")
  [[ -z "$found" ]] || fail "$program lacks: $(tr '\n' ';' <<< "$found")"
done

[[ $failures -eq 0 ]] && echo "every check passed"
exit $((failures > 0))
