#!/usr/bin/env bash
# Configures and builds the project into build/ with Ninja, using ccache when present. A tree
# is configured again only when an option asked for (a -DNAME=VALUE of the arguments, or one
# of those below) differs from the tree's; options not asked for keep the tree's values.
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
args=(-DCMAKE_BUILD_TYPE="${TABULO_BUILD_TYPE:-Debug}")
if command -v ccache >/dev/null 2>&1; then
    args+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    # Paths are hashed relative to the checkout; file hashes are kept by inode between compiles.
    # A clone at another path still misses the direct look-ups (the unity batches include their
    # sources by absolute path) but finds most objects once they are preprocessed.
    export CCACHE_BASEDIR="$here" CCACHE_NOHASHDIR=1 CCACHE_INODECACHE=1
fi
if [ -n "$option" ]; then
    args+=(-D"$option"=ON)
fi
args+=("$@")

# A boolean in one spelling (CMake reads ON, YES, TRUE, Y and 1 alike, and OFF, NO, FALSE,
# N and 0), any other value as it stands.
normalized() {
    case "${1^^}" in
        ON | YES | TRUE | Y | 1) echo ON ;;
        OFF | NO | FALSE | N | 0 | "") echo OFF ;;
        *) echo "$1" ;;
    esac
}

# Whether the tree must be configured (again); says why on standard output.
needs_configure() {
    if [ ! -f "$build/build.ninja" ] || [ ! -f "$build/CMakeCache.txt" ]; then
        echo "$build is not configured yet"
        return 0
    fi
    local arg spec name value had
    for arg in "${args[@]}"; do
        case "$arg" in
            -D?*=*) ;;
            *) echo "the argument $arg cannot be compared with the tree's settings"; return 0 ;;
        esac
        spec="${arg#-D}"
        name="${spec%%=*}"
        name="${name%%:*}"
        value="${spec#*=}"
        if ! had="$(grep -m1 "^$name:[A-Z]*=" "$build/CMakeCache.txt")"; then
            echo "$build has no setting $name yet (asked: $value)"
            return 0
        fi
        had="${had#*=}"
        if [ "$(normalized "$had")" != "$(normalized "$value")" ]; then
            echo "$build has $name=$had, and $name=$value is asked for"
            return 0
        fi
    done
    return 1
}

if why="$(needs_configure)"; then
    echo "Configuring: $why."
    cmake -S "$here" -B "$build" -G Ninja "${args[@]}"
fi
# moc scans a target's headers again only when its stamp is gone: drop the stamps
# whenever the set of headers changed, so new Q_OBJECT classes link without a clean build.
headers="$(cd "$here" && find shared app tests -name '*.h' | sort | md5sum)"
if [ "$(cat "$build/.header-list" 2>/dev/null)" != "$headers" ]; then
    find "$build" -path '*_autogen/timestamp' -delete 2>/dev/null || true
    echo "$headers" > "$build/.header-list"
fi
cmake --build "$build" --parallel "${TABULO_JOBS:-$(nproc)}"
