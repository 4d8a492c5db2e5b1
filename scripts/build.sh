#!/usr/bin/env bash
# Configures (once) and builds the project into build/ with Ninja, using ccache when present.
# TABULO_JOBS limits the number of compile jobs (default: one per core).
# TABULO_SANITIZER=address (AddressSanitizer and UndefinedBehaviorSanitizer) or =thread
# (ThreadSanitizer) builds an instrumented tree, by default into build-asan/ or build-tsan/.
# Arguments are passed to cmake when it configures.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
case "${TABULO_SANITIZER:-}" in
    "") option="" default_build="$here/build" ;;
    address) option=TABULO_ASAN default_build="$here/build-asan" ;;
    thread) option=TABULO_TSAN default_build="$here/build-tsan" ;;
    *) echo "TABULO_SANITIZER is 'address' or 'thread'" >&2; exit 2 ;;
esac
build="${TABULO_BUILD_DIR:-$default_build}"
args=(-G Ninja -DCMAKE_BUILD_TYPE="${TABULO_BUILD_TYPE:-Debug}")
if command -v ccache >/dev/null 2>&1; then
    args+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    # Paths are hashed relative to the checkout, so another clone of the project hits the same
    # entries; file hashes are kept by inode between compiles.
    export CCACHE_BASEDIR="$here" CCACHE_NOHASHDIR=1 CCACHE_INODECACHE=1
fi
if [ -n "$option" ]; then
    args+=(-D"$option"=ON)
fi
# A tree configured earlier is configured again only when the sanitizer asked for is not on in it.
if [ ! -f "$build/build.ninja" ] \
    || { [ -n "$option" ] && ! grep -q "^$option:BOOL=ON$" "$build/CMakeCache.txt"; }; then
    cmake -S "$here" -B "$build" "${args[@]}" "$@"
fi
# moc scans a target's headers again only when its stamp is gone: drop the stamps
# whenever the set of headers changed, so new Q_OBJECT classes link without a clean build.
headers="$(cd "$here" && find shared app tests -name '*.h' | sort | md5sum)"
if [ "$(cat "$build/.header-list" 2>/dev/null)" != "$headers" ]; then
    find "$build" -path '*_autogen/timestamp' -delete 2>/dev/null || true
    echo "$headers" > "$build/.header-list"
fi
cmake --build "$build" --parallel "${TABULO_JOBS:-$(nproc)}"
