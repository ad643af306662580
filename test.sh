#!/usr/bin/env bash
# Installs what is missing, builds Krelvo with its tests and benchmarks, and runs every test.
#   ./test.sh             the normal build (build/, the dev preset; the package test included),
#                         then the BMP reader's fuzz target for a minute (build-fuzz/, fuzz/run.sh)
#   ./test.sh --sanitize  the same tests built with AddressSanitizer, LeakSanitizer and UBSan
#                         (build-sanitize/)
#   ./test.sh --portable  the offscreen suites (test_*) built with the portable loops instead of
#                         the SSE2 paths (build-portable/)
set -euo pipefail
cd "$(dirname "$0")"
case "${1:-}" in
  "") preset=dev ;;
  --sanitize) preset=sanitize ;;
  --portable) preset=portable ;;
  *)
    echo "usage: $0 [--sanitize | --portable]" >&2
    exit 2
    ;;
esac
source tools/deps.sh
krelvo_install_missing build test

# The preset switches the tests on explicitly: a build folder that run.sh made has them off.
cmake --preset "$preset" >/dev/null
if [ "$preset" = portable ]; then
  # Only what the offscreen suites need: the SSE2 paths are drawing code, which the Xvfb and
  # package tests run no differently.
  suites=()
  for src in tests/test_*.cpp; do
    suites+=("$(basename "$src" .cpp)")
  done
  cmake --build --preset portable -j"$(nproc)" --target "${suites[@]}"
else
  cmake --build --preset "$preset" -j"$(nproc)"
fi
ctest --preset "$preset"

# The fuzz target runs under the sanitizers in any case, so the sanitized run need not repeat it.
if [ "$preset" = dev ]; then
  fuzz/run.sh 60
fi
