#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build/fuzz and runs each for a
# bounded time (FUZZ_SECONDS, 60 by default) on the seed corpus made from
# the tests' fixture builders.  Fails when a target finds a fault; the
# input that shows it is left in build/fuzz/artifacts/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/fuzz"
seconds=${FUZZ_SECONDS:-60}
jobs=$(nproc)

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DSORVANE_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$jobs" --target fuzz_reader fuzz_writer fuzz_makeseeds

mkdir -p "$build/artifacts" "$build/corpus/reader" "$build/corpus/writer" "$build/seeds/writer"
"$build/fuzz/fuzz_makeseeds" "$build/seeds/reader"
export TMPDIR=${TMPDIR:-/tmp}
# Both targets at once, one a core where there are two: the same time
# each, half the wall clock.
for target in reader writer; do
  "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=8192 -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
    "$build/corpus/$target" "$build/seeds/$target" >"$build/$target.log" 2>&1 &
done
wait
found=0
for target in reader writer; do
  echo "== fuzz_$target for ${seconds}s"
  grep -E '^#[0-9]+ +(INITED|DONE)|stat::|ERROR|SUMMARY' "$build/$target.log" || true
  if ls "$build/artifacts/$target-"* >/dev/null 2>&1; then
    echo "fuzz_$target found a fault: $(ls "$build/artifacts/$target-"*)"
    found=1
  fi
done
exit "$found"
