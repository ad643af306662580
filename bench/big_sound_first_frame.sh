#!/usr/bin/env bash
# Launch-to-first-frame of Krelvo started beside a 1 GB start0.wav (a sparse file) against the same
# program beside its ordinary one, in one run: a file far larger than any chalk sound is not read,
# so start-up takes its ordinary time. Prints A = 1 GB, B = ordinary and A/B.
# Usage: bench/big_sound_first_frame.sh [build-dir] [rounds]   (default: build 20)
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$(realpath "$0")")/lib.sh"
build=$(realpath "${1:-build}")
rounds=${2:-20}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/ordinary" "$work/big"
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
cp "$build/start0.wav" "$work/ordinary/start0.wav"
cp "$build/start0.wav" "$work/big/start0.wav"
truncate -s 1G "$work/big/start0.wav"
cd "$build"
SDL_AUDIODRIVER=dummy in_xvfb 1280x1024 ./bench/first_frame "$rounds" "$work/big" "$build/krelvo" "$work/ordinary" "$build/krelvo"
