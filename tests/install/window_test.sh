#!/usr/bin/env bash
# Under a real X server: the last argument left after Qt's own options is
# the recording, even one named ./--help, and Ctrl+Q ends the program.
# Usage: window_test.sh SORVANE_BINARY
set -uo pipefail
bin=$(readlink -f "$1")

if [ -z "${SORVANE_INSIDE_XVFB:-}" ]; then
  exec env SORVANE_INSIDE_XVFB=1 xvfb-run -a -s "-screen 0 800x600x24 -nolisten tcp" \
    bash "$0" "$@"
fi
unset QT_QPA_PLATFORM
# Under X, libdbus and Qt's unloaded plugins leave allocations behind at
# exit that are not the program's; its own leaks are the GUI tests' matter.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# Settings of this run's own: the user's are never read or written.
export XDG_CONFIG_HOME=$tmp/config

# A valid one-signal EDF: 1 record of 1 s, 4 samples.
edf() {
  {
    printf '%-8s%-80s%-80s%-8s%-8s%-8s%-44s%-8s%-8s%-4s' 0 X Y 01.02.03 04.05.06 512 '' 1 1 1
    printf '%-16s%-80s%-8s%-8s%-8s%-8s%-8s%-80s%-8s%-32s' \
      'EEG Fp1' '' uV -500 500 -32768 32767 '' 4 ''
    head -c 8 /dev/zero
  } >"$1"
}
edf "$tmp/--help"
edf "$tmp/first.edf"

# shows TITLE ARGS...: started with ARGS, the window carries TITLE; then
# Ctrl+Q on it ends the program with exit code 0.
shows() {
  local title=$1; shift
  (cd "$tmp" && exec "$bin" "$@") >"$tmp/out" 2>&1 &
  local pid=$!
  local win
  win=$(timeout 20 xdotool search --sync --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1)
  if [ -z "$win" ]; then
    fail "$*: no window titled '$title'; windows: $(xdotool search --name . getwindowname %@ 2>/dev/null | tr '\n' '|')"
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    return
  fi
  xdotool windowfocus --sync "$win" 2>/dev/null
  xdotool key --clearmodifiers ctrl+q
  local waited=0
  while kill -0 "$pid" 2>/dev/null && [ $waited -lt 100 ]; do sleep 0.1; waited=$((waited + 1)); done
  if kill -0 "$pid" 2>/dev/null; then
    fail "$*: still running after Ctrl+Q"
    kill "$pid"
  fi
  wait "$pid"
  local rc=$?
  [ $rc -eq 0 ] || fail "$*: exit code $rc: $(cat "$tmp/out")"
}

shows 'Sorvane : --help' ./--help
shows 'Sorvane : --help' first.edf ./--help
shows 'Sorvane : --help' ./--help -style Fusion
shows 'Sorvane : first.edf' -qwindowgeometry 400x300 first.edf
shows 'Sorvane' 

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "window checks passed"
