#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang, libFuzzer and the address and
# undefined-behaviour sanitizers into build-fuzz/ and runs each for a while on its seeds
# (fuzz/corpus/<name>/; what the run finds is kept in build-fuzz/corpus/<name>/).
#
# Usage: scripts/fuzz.sh [seconds per target] [target name ...]   (default 60, every target)
# TABULO_JOBS limits the compile jobs; TABULO_BUILD_DIR names another tree. A target stops
# at the first fault, which libFuzzer writes as a crash-* file into the current folder.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TABULO_BUILD_DIR:-$here/build-fuzz}"
seconds="${1:-60}"
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for source in "$here"/fuzz/*.cpp; do
        targets+=("$(basename "$source" .cpp)")
    done
fi
if ! command -v clang++ >/dev/null 2>&1; then
    echo "The fuzz targets need clang (Debian: clang, libclang-rt-dev)." >&2
    exit 2
fi
args=(-DCMAKE_BUILD_TYPE=Debug -DTABULO_ASAN=ON -DTABULO_FUZZ=ON -DTABULO_BUILD_TESTS=OFF -DTABULO_BUILD_BENCH=OFF)
if command -v ccache >/dev/null 2>&1; then
    args+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR="$here" CCACHE_NOHASHDIR=1
fi
if [ ! -f "$build/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja "${args[@]}"
fi
names=()
for target in "${targets[@]}"; do
    names+=("fuzz_$target")
done
cmake --build "$build" --parallel "${TABULO_JOBS:-$(nproc)}" --target "${names[@]}"
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1" UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export QT_QPA_PLATFORM=offscreen
for target in "${targets[@]}"; do
    corpus="$build/corpus/$target"
    mkdir -p "$corpus"
    echo "Fuzzing $target for $seconds s"
    "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
        "$corpus" "$here/fuzz/corpus/$target"
done
