#!/usr/bin/env bash
# A double-click as a desktop without a desktop environment does it: the build
# installed into a temporary prefix, Movarix made the default viewer of FLI
# files as the README says, and then "xdg-open FILE" and "gio open FILE" under
# Xvfb with openbox must each start movarix on that file, in a window whose
# class is the desktop entry's StartupWMClass.
# Usage: desktop_open_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$1
source=$2
for tool in Xvfb openbox xdg-open xdg-mime gio xdotool update-desktop-database file; do
  if ! command -v "$tool" > /dev/null; then
    echo "skipped: $tool is not installed"
    exit 77
  fi
done
work=$(mktemp -d "${TMPDIR:-/tmp}/movarix-open-XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null; done
  pkill -TERM -f "^$work/prefix/bin/movarix" 2> /dev/null
  wait 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" > "$work/install.txt" 2>&1 || { cat "$work/install.txt"; exit 1; }
entry=$prefix/share/applications/org.quorvane.Movarix.desktop
wm_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
[[ -n "$wm_class" ]] || fail "the desktop entry names no StartupWMClass"

# A user's own session: nothing of the machine's desktop settings.
export HOME=$work/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
export XDG_DATA_DIRS=$prefix/share:/usr/share
export PATH=$prefix/bin:$PATH
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID MOVARIX_VIDEO BROWSER
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
update-desktop-database "$prefix/share/applications"
# The default for the one name shared-mime-info gives FLI files; xdg-open
# without a desktop environment asks libmagic instead, which says video/x-fli,
# and must still find Movarix through the names its desktop entry lists.
xdg-mime default org.quorvane.Movarix.desktop video/x-flic

# Xvfb picks a free display and names it on the descriptor it is given.
exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 1024x768x24 -nolisten tcp > "$work/xvfb.txt" 2>&1 &
pids+=($!)
read -r -t 20 -u "$display_fd" display_number || { cat "$work/xvfb.txt"; exit 1; }
export DISPLAY=:$display_number
for _ in $(seq 100); do xdotool getdisplaygeometry > /dev/null 2>&1 && break; sleep 0.1; done
openbox > "$work/openbox.txt" 2>&1 &
pids+=($!)
# openbox is ready once it has framed a window: a small one of our own.
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q "window id" && break; sleep 0.1; done
sleep 1

# The file the user double-clicks: a name with a space and no capitals.
mkdir -p "$work/files"
cp "$source/samples/PLASMA.FLI" "$work/files/my plasma.fli"
target=$work/files/my\ plasma.fli
[[ $(file --brief --mime-type "$target") == video/x-fli ]] || echo "note: libmagic calls the file $(file --brief --mime-type "$target")"

# Waits for a movarix process whose arguments end with the file, and its window.
opened_by() {
  local opener=$1
  shift
  "$@" "$target" > "$work/opener.txt" 2>&1 &
  local opener_pid=$!
  local pid=""
  for _ in $(seq 150); do
    for candidate in $(pgrep -f "^$prefix/bin/movarix|^movarix" 2> /dev/null); do
      mapfile -d '' args < "/proc/$candidate/cmdline" 2> /dev/null || continue
      [[ "${args[-1]:-}" == "$target" ]] && pid=$candidate && break
    done
    [[ -n "$pid" ]] && break
    sleep 0.1
  done
  if [[ -z "$pid" ]]; then
    fail "$opener did not start movarix on the file: $(cat "$work/opener.txt")"
    kill "$opener_pid" 2> /dev/null
    return
  fi
  local window=""
  for _ in $(seq 150); do
    window=$(xdotool search --pid "$pid" --class "$wm_class" 2> /dev/null | head -1)
    [[ -n "$window" ]] && break
    sleep 0.1
  done
  [[ -n "$window" ]] || fail "$opener: no window of class $wm_class for movarix ($(xprop -root _NET_CLIENT_LIST 2>&1))"
  kill -TERM "$pid"
  for _ in $(seq 100); do kill -0 "$pid" 2> /dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2> /dev/null && { fail "$opener: movarix did not end after SIGTERM"; kill -KILL "$pid"; }
  wait "$opener_pid" 2> /dev/null
  echo "ok   $opener starts movarix on the file, in a window of class $wm_class"
}

opened_by xdg-open xdg-open
opened_by "gio open" gio open

if [[ $failures -ne 0 ]]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "desktop open tests passed"
