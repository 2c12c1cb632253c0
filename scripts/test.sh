#!/usr/bin/env bash
# The test command: installs what is missing, builds and runs every test.
#   plain build:      every test, under the default and the stress schedule
#   ASan+UBSan build: every test, under the stress schedule
#   TSan build:       the host runtime's and the CPU sparse library's tests
#   install:          an outside CMake project built against the installed package
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/deps.sh
out=${QS_BUILD_ROOT:-$root/build-ci}
jobs=$(nproc)
mkdir -p "$out"
status=0
# ctest runs many test processes at once: keep each one's OpenMP team small.
export OMP_NUM_THREADS=${OMP_NUM_THREADS:-4}
run() { echo "== $*"; "$@" || status=1; }

stress() { QUOR_SYCL_SCHEDULE=stress QUOR_SYCL_SEED=${QUOR_SYCL_SEED:-12345} "$@"; }

bash scripts/build.sh "$out/plain" -DCMAKE_BUILD_TYPE=RelWithDebInfo
run ctest --test-dir "$out/plain" -j "$jobs" --output-on-failure --timeout 600
run stress ctest --test-dir "$out/plain" -j "$jobs" --output-on-failure --timeout 600

bash scripts/build.sh "$out/asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQS_SANITIZE=address,undefined \
  -DQS_BUILD_BENCH=OFF -DQS_BUILD_EXAMPLES=OFF
run env ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
  QUOR_SYCL_SCHEDULE=stress QUOR_SYCL_SEED=777 \
  ctest --test-dir "$out/asan" -j "$jobs" --output-on-failure --timeout 900

bash scripts/build.sh "$out/tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQS_SANITIZE=thread \
  -DQS_BUILD_BENCH=OFF -DQS_BUILD_EXAMPLES=OFF -DQS_BUILD_LIBRARY=OFF
run env TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/scripts/tsan.supp" \
  OMP_NUM_THREADS=1 ctest --test-dir "$out/tsan" -j "$jobs" -L 'runtime|cpu_sparse' -LE opencl \
  --output-on-failure --timeout 900

run bash scripts/consumer.sh "$out/plain" "$out/consumer"

if ((status)); then echo "FAILED"; else echo "all test runs passed"; fi
exit $status
