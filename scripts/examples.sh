#!/usr/bin/env bash
# The examples command: installs what is missing, builds and runs every example.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/deps.sh
out=${QS_BUILD_ROOT:-$root/build}
bash scripts/build.sh "$out" -DCMAKE_BUILD_TYPE=Release -DQS_BUILD_TESTS=OFF -DQS_BUILD_BENCH=OFF
for ex in "$out"/bin/example_*; do
  echo "== $(basename "$ex")"
  "$ex"
done
