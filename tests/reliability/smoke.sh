#!/usr/bin/env bash
# The real program under a real X server: it shows its window on the
# recording, the window is not blank, and Ctrl+Q ends it with exit code 0.
# Usage: smoke.sh SORVANE_BINARY RECORDING SCREENSHOT
set -uo pipefail
bin=$(readlink -f "$1")
recording=$2
shot=$3

if [ -z "${SORVANE_SMOKE_INSIDE_XVFB:-}" ]; then
  exec env SORVANE_SMOKE_INSIDE_XVFB=1 xvfb-run -a -s "-screen 0 800x600x24 -nolisten tcp" \
    bash "$0" "$@"
fi
unset QT_QPA_PLATFORM
# Settings of this run's own: the user's are never read or written.
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
export XDG_CONFIG_HOME=$config
# Under X, libdbus and Qt's plugins leave allocations behind at exit that
# are not the program's; the program's own leaks are the GUI tests' matter.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

"$bin" "$recording" >"$shot.log" 2>&1 &
pid=$!
title="Sorvane : $(basename "$recording")"
win=$(timeout 30 xdotool search --sync --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1)
if [ -z "$win" ]; then
  echo "FAIL: no window titled '$title'"; kill "$pid"; cat "$shot.log"; exit 1
fi
# Let it paint, then take the window as the screen shows it.
sleep 1
if ! import -window "$win" "$shot"; then
  echo "FAIL: no screenshot"; kill "$pid"; exit 1
fi
colours=$(convert "$shot" -format '%k' info:)
# The plot's traces, grid and texts give a shown recording hundreds of
# colours; a blank or black window has one or two.
if [ "${colours:-0}" -lt 20 ]; then
  echo "FAIL: the window looks blank ($colours colours)"; kill "$pid"; exit 1
fi
xdotool windowfocus --sync "$win" 2>/dev/null
xdotool key --clearmodifiers ctrl+q
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then
  echo "FAIL: still running after Ctrl+Q"; kill "$pid"; exit 1
fi
wait "$pid"
rc=$?
if [ $rc -ne 0 ]; then echo "FAIL: exit code $rc"; cat "$shot.log"; exit 1; fi
echo "smoke: window shown with $colours colours, closed with exit code 0"
