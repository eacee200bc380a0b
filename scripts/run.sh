#!/usr/bin/env bash
# Sets up, builds and starts the viewer: on the recording named, or else on
# the bundled demo recording.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
build="$root/build/release"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target sorvane
if [ $# -ge 1 ]; then
  exec "$build/viewer/sorvane" "$@"
elif [ -f "$build/tools/demo.edf" ]; then
  exec "$build/viewer/sorvane" "$build/tools/demo.edf"
else
  exec "$build/viewer/sorvane"
fi
