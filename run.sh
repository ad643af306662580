#!/usr/bin/env bash
# Installs what building and running need, builds Krelvo and starts it from the folder of its
# executable (a portable copy: its boards are kept in build/users/).
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh
krelvo_install_missing build
if [ -f build/CMakeCache.txt ]; then
  # A build folder that test.sh made keeps its tests.
  cmake -S . -B build >/dev/null
else
  cmake --preset run >/dev/null
fi
cmake --build build -j"$(nproc)" --target krelvo
cd build
exec ./krelvo "$@"
