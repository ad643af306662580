#!/usr/bin/env bash
# Installs what is missing, builds Krelvo with its tests and benchmarks, and runs every test.
#   ./test.sh             the normal build (the package test included)
#   ./test.sh --sanitize  the same tests built with AddressSanitizer, LeakSanitizer and UBSan
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh
krelvo_install_missing build test

dir=build
# Switched on explicitly: a build folder that run.sh made has them off.
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DKRELVO_BENCH=ON)
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-sanitize
  flags+=(-DKRELVO_SANITIZE=ON)
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
fi

cmake -S . -B "$dir" "${flags[@]}" >/dev/null
cmake --build "$dir" -j"$(nproc)"
cd "$dir"
ctest --output-on-failure
