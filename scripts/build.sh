#!/usr/bin/env bash
# Configures (once) and builds the project into build/ with Ninja, using ccache when present.
# TABULO_JOBS limits the number of compile jobs (default: one per core).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TABULO_BUILD_DIR:-$here/build}"
args=(-G Ninja -DCMAKE_BUILD_TYPE="${TABULO_BUILD_TYPE:-Debug}")
if command -v ccache >/dev/null 2>&1; then
    args+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
if [ ! -f "$build/build.ninja" ]; then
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
