#!/usr/bin/env bash
# Installs the build into a temporary prefix, stripped as packagers do, and
# makes the Debian package; checks that every file is there, that the desktop
# entry, the metainfo and the manual pages pass their tools, that the
# package's Depends names the libraries, that lintian finds nothing to say
# about the package, and that the installed programs run.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$1
source=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/movarix-install-XXXXXX") || { echo "FAILED: no temporary folder"; exit 1; }
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
check() { local what=$1; shift; "$@" > "$work/out.txt" 2>&1 || { cat "$work/out.txt"; fail "$what"; }; }

# The libexec folder the build was configured with (GNUInstallDirs), where the host modules go.
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBEXECDIR:PATH=//p' "$build/CMakeCache.txt")
libdir=${libdir:-libexec}
files=(
  bin/movarix
  bin/flidump
  "$libdir/movarix/movarix-sdl.so"
  "$libdir/movarix/movarix-terminal.so"
  share/man/man1/movarix.1.gz
  share/man/man1/flidump.1.gz
  share/doc/movarix/copyright
  share/doc/movarix/changelog.Debian.gz
  share/lintian/overrides/movarix
  share/applications/org.quorvane.Movarix.desktop
  share/metainfo/org.quorvane.Movarix.metainfo.xml
  share/thumbnailers/movarix.thumbnailer
  share/icons/hicolor/scalable/apps/movarix.svg
  share/icons/hicolor/48x48/apps/movarix.png
  share/icons/hicolor/128x128/apps/movarix.png
  share/icons/hicolor/256x256/apps/movarix.png
)

# The programs run from an installed tree: a headless start that Escape ends.
runs_from() {
  local prefix=$1
  (cd "$work" && MOVARIX_VIDEO=headless MOVARIX_KEYS=esc "$prefix/bin/movarix" > /dev/null) || return 1
  [[ "$("$prefix/bin/movarix" --version | head -1)" == "movarix 0.95" ]] || return 1
  [[ "$("$prefix/bin/flidump" --version | head -1)" == "flidump 0.95" ]] || return 1
}

# --- cmake --install --strip
prefix=$work/prefix
check "cmake --install" cmake --install "$build" --prefix "$prefix" --strip
for file in "${files[@]}"; do [[ -f "$prefix/$file" ]] || fail "installed tree lacks $file"; done
[[ $(find "$prefix" -type f | wc -l) -eq ${#files[@]} ]] || fail "installed tree holds other files: $(find "$prefix" -type f)"
check "desktop-file-validate" desktop-file-validate "$prefix/share/applications/org.quorvane.Movarix.desktop"
grep -qx 'MimeType=video/x-flic;video/x-fli;' "$prefix/share/applications/org.quorvane.Movarix.desktop" || fail "desktop entry: MimeType"
grep -qx 'Exec=movarix %f' "$prefix/share/applications/org.quorvane.Movarix.desktop" || fail "desktop entry: Exec"
grep -qx 'Terminal=false' "$prefix/share/applications/org.quorvane.Movarix.desktop" || fail "desktop entry: Terminal"
check "appstreamcli validate" appstreamcli validate --no-net "$prefix/share/metainfo/org.quorvane.Movarix.metainfo.xml"
for page in movarix flidump; do
  warnings=$(MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$page.1.gz" 2>&1 > "$work/$page.txt")
  [[ -z "$warnings" ]] || fail "man -l $page.1.gz warns: $warnings"
  grep -q "^NAME" "$work/$page.txt" || fail "man -l $page.1.gz shows no NAME section"
done
# The thumbnailer's Exec line run as a file manager runs it: %s, %i and %o
# put in, the installed flidump on PATH; its PNG at the size asked, not blank.
thumbnails_from() {
  local prefix=$1 exec size
  exec=$(sed -n 's/^Exec=//p' "$prefix/share/thumbnailers/movarix.thumbnailer")
  for size in 128 256; do
    rm -f "$work/thumb.png"
    command=${exec//%s/$size}
    command=${command//%i/"'$source/samples/SHAPES.FLI'"}
    command=${command//%o/"'$work/thumb.png'"}
    (PATH="$prefix/bin:$PATH" && eval "$command") || return 1
    [[ "$(identify -format '%w %h' "$work/thumb.png")" == "$size $((size * 3 / 4))" ]] || return 1
    [[ $(identify -format '%k' "$work/thumb.png") -gt 16 ]] || return 1
  done
}
grep -qx 'MimeType=video/x-flic;video/x-fli;' "$prefix/share/thumbnailers/movarix.thumbnailer" || fail "thumbnailer: MimeType"
thumbnails_from "$prefix" || fail "the thumbnailer's Exec line makes no thumbnail"
file "$prefix/bin/movarix" | grep -q "stripped" && ! file "$prefix/bin/movarix" | grep -q "not stripped" ||
  fail "the installed movarix is not stripped"
runs_from "$prefix" || fail "the installed, stripped programs do not run"

# --- cpack -G DEB
check "cpack -G DEB" cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package"
deb=$work/package/movarix_0.95-1_amd64.deb
if [[ ! -f "$deb" ]]; then
  fail "cpack made no $deb: $(ls "$work/package")"
else
  dpkg-deb -c "$deb" > "$work/contents.txt"
  for file in "${files[@]}"; do grep -q " \./usr/$file\$" "$work/contents.txt" || fail "the package lacks /usr/$file"; done
  depends=$(dpkg-deb -f "$deb" Depends)
  for library in libsdl2-2.0-0 libchafa0 libpng16-16 libc6 libstdc++6; do
    [[ ",$depends," == *", $library ("* || ",$depends," == *",$library ("* ]] || fail "Depends lacks $library: $depends"
  done
  [[ "$(dpkg-deb -f "$deb" Package) $(dpkg-deb -f "$deb" Version) $(dpkg-deb -f "$deb" Architecture)" == \
     "movarix 0.95-1 amd64" ]] || fail "package name, version or architecture"
  # Errors, warnings and notes alike; lintian says it should not be run as root, on its error stream.
  lintian --display-info --fail-on error,warning,info "$deb" > "$work/lintian.txt" 2> "$work/lintian-errors.txt" &&
    ! grep -Eq '^[EWI]: ' "$work/lintian.txt" ||
    fail "lintian on the package: $(cat "$work/lintian.txt" "$work/lintian-errors.txt")"
  dpkg-deb -x "$deb" "$work/unpacked"
  runs_from "$work/unpacked/usr" || fail "the packaged programs do not run"
  thumbnails_from "$work/unpacked/usr" || fail "the packaged thumbnailer makes no thumbnail"
fi

[[ $failures -eq 0 ]] && echo "every check passed"
exit $((failures > 0))
