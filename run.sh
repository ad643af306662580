#!/usr/bin/env bash
# Installs what is missing, builds Krelvo and starts it from the folder of its executable.
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKRELVO_BENCH=OFF >/dev/null
cmake --build build -j"$(nproc)" --target krelvo
cd build
exec ./Krelvo "$@"
