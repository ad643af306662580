#!/usr/bin/env bash
# Builds the BMP reader's fuzz target with clang, libFuzzer, AddressSanitizer and UBSan (the fuzz
# preset, in build-fuzz/), writes its seeds and fuzzes for the given number of seconds (60 unless
# told). Inputs that reach new code are kept in build-fuzz/corpus/ for the next run; an input that
# crashes is written to build-fuzz/crashes/ and the run fails. Further arguments go to libFuzzer:
#   fuzz/run.sh 3600 -fork=2
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$(nproc)"
out=build-fuzz
rm -rf "$out/seeds"
"$out/fuzz/fuzz_bmp_seeds" "$out/seeds"
mkdir -p "$out/corpus" "$out/crashes"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# A picture the reader accepts may be 64 million pixels, 256 MB as 32-bit RGB; converting it holds
# two, and AddressSanitizer adds its own.
if ! "$out/fuzz/fuzz_bmp_reader" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=3072 \
    -artifact_prefix="$out/crashes/" -print_final_stats=1 "$@" "$out/corpus" "$out/seeds" \
    >"$out/fuzz.log" 2>&1; then
  tail -n 60 "$out/fuzz.log"
  echo "fuzz_bmp_reader failed; the input is in $out/crashes/, the whole log in $out/fuzz.log" >&2
  exit 1
fi
grep -E '^stat::(number_of_executed_units|new_units_added|peak_rss_mb)' "$out/fuzz.log" || true
echo "fuzz_bmp_reader: no failure in ${seconds} s"
