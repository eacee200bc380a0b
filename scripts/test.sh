#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build, then the same
# suite under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
jobs=$(nproc)

run_suite() {
  local dir=$1; shift
  cmake -S "$root" -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
  total=$((total + $(ctest --test-dir "$dir" -N | sed -n 's/^Total Tests: //p')))
}
total=0

echo "== release build"
run_suite "$root/build/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "== sanitizer build (ASan + UBSan)"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
LSAN_OPTIONS=print_suppressions=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite "$root/build/sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVANE_SANITIZE=ON
echo "== fuzzing (clang, libFuzzer + ASan + UBSan)"
"$root/scripts/fuzz.sh"
# Reached only when every suite passed (set -e).
echo "tests: $total passed, 0 failed"
