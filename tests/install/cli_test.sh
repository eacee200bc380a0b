#!/usr/bin/env bash
# --help and --version answer on stdout and exit 0 where no display can be
# reached; any other argument still goes to the window.
# Usage: cli_test.sh SORVANE_BINARY VERSION
set -uo pipefail
bin=$1 version=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# No display: a QApplication created here aborts.
nodisplay() { env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$@"; }

run() {  # run NAME ARGS...: stdout, stderr and exit code into $tmp/NAME.*
  local name=$1; shift
  (cd "$tmp" && nodisplay "$bin" "$@" >"$tmp/$name.out" 2>"$tmp/$name.err")
  echo $? >"$tmp/$name.rc"
}

check_help() {  # check_help NAME ARGS...
  local name=$1; shift
  run "$name" "$@"
  [ "$(cat "$tmp/$name.rc")" = 0 ] || fail "$name: exit code $(cat "$tmp/$name.rc")"
  [ -s "$tmp/$name.err" ] && fail "$name: wrote to stderr: $(cat "$tmp/$name.err")"
  head -n 1 "$tmp/$name.out" | grep -qx 'Usage: sorvane \[Qt options\] \[recording.edf\]' ||
    fail "$name: no usage line: $(head -n 1 "$tmp/$name.out")"
  for word in --help --version ./--help; do
    grep -qF -- "$word" "$tmp/$name.out" || fail "$name: usage does not mention $word"
  done
}

check_version() {  # check_version NAME ARGS...
  local name=$1; shift
  run "$name" "$@"
  [ "$(cat "$tmp/$name.rc")" = 0 ] || fail "$name: exit code $(cat "$tmp/$name.rc")"
  [ -s "$tmp/$name.err" ] && fail "$name: wrote to stderr: $(cat "$tmp/$name.err")"
  [ "$(cat "$tmp/$name.out")" = "Sorvane $version" ] ||
    fail "$name: version output '$(cat "$tmp/$name.out")', expected 'Sorvane $version'"
}

check_help help --help
check_help help_after_recording rec.edf --help
check_help help_after_qt_option -style Fusion --help
check_version version --version
check_version version_before_recording --version rec.edf

# The answer lost on a full device is reported by the exit code.
(cd "$tmp" && nodisplay "$bin" --version >/dev/full 2>/dev/null)
[ $? -ne 0 ] || fail "version to /dev/full: exit code 0"

# A recording named with its folder is a recording, not an option: the
# program goes on to create its window, which needs the display it lacks.
for arg in ./--help ./--version; do
  run opens_file "$arg"
  [ "$(cat "$tmp/opens_file.rc")" != 0 ] || fail "$arg: exited 0 without a display"
  grep -q 'Usage\|Sorvane 1' "$tmp/opens_file.out" && fail "$arg: answered like an option"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all command-line checks passed"
