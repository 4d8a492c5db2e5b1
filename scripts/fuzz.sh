#!/usr/bin/env bash
# Builds a fuzz target (fuzz/) with clang, libFuzzer and the address and undefined-behaviour
# sanitizers into build-fuzz/ (TABULO_FUZZ_BUILD_DIR), and runs it on its corpus, which is
# seeded from the shared test data (TABULO_TESTDATA) the first time. The run stops at the first
# fault or difference; libFuzzer writes the input that showed it into build-fuzz/fuzz/
# (crash-<hash>). Arguments after the target's name go to libFuzzer, for example
#   scripts/fuzz.sh BlobDescription -use_value_profile=1 -jobs=2 -workers=2 -max_total_time=1080
# TABULO_JOBS limits the compile jobs.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
target="${1:-BlobDescription}"
shift || true
build="${TABULO_FUZZ_BUILD_DIR:-$here/build-fuzz}"
testdata="${TABULO_TESTDATA:-$here/../shared/testdata}"

if ! command -v clang++ >/dev/null 2>&1 || ! compgen -G "/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" >/dev/null; then
    echo "Installing clang and its libFuzzer runtime (Debian: clang, libclang-rt-dev)." >&2
    apt-get install -y --no-install-recommends clang libclang-rt-dev
fi

if [ ! -f "$build/build.ninja" ]; then
    args=(-DCMAKE_BUILD_TYPE=Debug -DTABULO_BUILD_FUZZ=ON -DTABULO_BUILD_TESTS=OFF -DTABULO_BUILD_BENCH=OFF
          -DTABULO_UNITY_BUILD=OFF)
    if command -v ccache >/dev/null 2>&1; then
        args+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
        export CCACHE_BASEDIR="$here" CCACHE_NOHASHDIR=1
    fi
    CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja "${args[@]}"
fi
cmake --build "$build" --parallel "${TABULO_JOBS:-$(nproc)}" --target "fuzz_$target"

# The seeds: the heads of every file of the test data, in a few sizes.
corpus="$build/fuzz/corpus/$target"
if [ ! -d "$corpus" ]; then
    mkdir -p "$corpus"
    if [ -d "$testdata" ]; then
        for file in "$testdata"/*; do
            [ -f "$file" ] || continue
            for size in 16 64 512 4096; do
                head -c "$size" "$file" > "$corpus/$(basename "$file").$size"
            done
        done
    else
        echo "No test data at $testdata (TABULO_TESTDATA): the corpus starts empty." >&2
    fi
fi
cd "$build/fuzz"
exec "./fuzz_$target" "$@" "$corpus"
