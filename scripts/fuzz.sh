#!/usr/bin/env bash
# Builds a fuzz target of fuzz/ with clang, libFuzzer and the address and undefined-behaviour
# sanitizers into build-fuzz/ (TABULO_FUZZ_BUILD_DIR) and runs it on its corpus until the first
# fault or difference; libFuzzer writes the input that showed it into the current folder
# (crash-<hash>). The corpus grows in build-fuzz/corpus/<target>/; it starts from the target's
# seeds in fuzz/corpus/<target>/ or, for a target without any, from the heads of the files of
# the shared test data (TABULO_TESTDATA). Arguments after the target's name go to libFuzzer
# (60 seconds when none are given), for example
#   scripts/fuzz.sh BlobDescription -use_value_profile=1 -jobs=2 -workers=2 -max_total_time=1080
#   scripts/fuzz.sh JSONImport -max_total_time=600
#   scripts/fuzz.sh XMLImport -max_total_time=900 -rss_limit_mb=2048
# TABULO_JOBS limits the compile jobs. `scripts/fuzz.sh --build` builds every target and runs
# none (test.sh does so that a target that no longer builds fails the tests).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
target="${1:-BlobDescription}"
shift || true
build_only=""
if [ "$target" = --build ]; then
    build_only=1
fi
options=("$@")
if [ ${#options[@]} -eq 0 ]; then
    options=(-max_total_time=60)
fi
build="${TABULO_FUZZ_BUILD_DIR:-$here/build-fuzz}"
testdata="${TABULO_TESTDATA:-$here/../shared/testdata}"

if ! command -v clang++ >/dev/null 2>&1 || ! compgen -G "/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" >/dev/null; then
    echo "Installing clang and its libFuzzer runtime (Debian: clang, libclang-rt-dev)." >&2
    apt-get install -y --no-install-recommends clang libclang-rt-dev
fi

if [ ! -f "$build/build.ninja" ]; then
    args=(-DCMAKE_BUILD_TYPE=Debug -DTABULO_ASAN=ON -DTABULO_BUILD_FUZZ=ON -DTABULO_BUILD_TESTS=OFF
          -DTABULO_BUILD_BENCH=OFF)
    if command -v ccache >/dev/null 2>&1; then
        args+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
        export CCACHE_BASEDIR="$here" CCACHE_NOHASHDIR=1
    fi
    CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja "${args[@]}"
fi
if [ -n "$build_only" ]; then
    exec cmake --build "$build" --parallel "${TABULO_JOBS:-$(nproc)}" --target fuzz_all
fi
cmake --build "$build" --parallel "${TABULO_JOBS:-$(nproc)}" --target "fuzz_$target"

corpus="$build/corpus/$target"
seeds="$here/fuzz/corpus/$target"
if [ ! -d "$corpus" ]; then
    mkdir -p "$corpus"
    if [ ! -d "$seeds" ]; then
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
fi
corpora=("$corpus")
if [ -d "$seeds" ]; then
    corpora+=("$seeds")
fi
# The import readers must end a read with an error when memory runs short: their targets
# run with every allocation past TABULO_FUZZ_ALLOCATION_MB (64 by default) failing, as it
# would on a machine short of memory (malloc answers nothing, which Qt turns into
# std::bad_alloc).
memory=""
case "$target" in
    JSONImport | XMLImport)
        memory=":allocator_may_return_null=1:max_allocation_size_mb=${TABULO_FUZZ_ALLOCATION_MB:-64}" ;;
esac
export ASAN_OPTIONS="${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1$memory}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
export QT_QPA_PLATFORM=offscreen
exec "$build/fuzz/fuzz_$target" "${options[@]}" "${corpora[@]}"
