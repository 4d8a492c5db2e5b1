#!/usr/bin/env bash
# Configures (once) and builds the project into build/ with Ninja, using ccache when present.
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
cmake --build "$build" --parallel "$(nproc)"
