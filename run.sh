#!/usr/bin/env bash
# Sets up what is missing, builds, and starts Tabulo (optionally with a database file).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$here/scripts/install-deps.sh"
TABULO_BUILD_TYPE="${TABULO_BUILD_TYPE:-RelWithDebInfo}" TABULO_BUILD_DIR="${TABULO_BUILD_DIR:-$here/build-run}" "$here/scripts/build.sh" -DTABULO_BUILD_TESTS=OFF -DTABULO_BUILD_BENCH=OFF
program="${TABULO_BUILD_DIR:-$here/build-run}/app/tabulo"
"$here/scripts/install-desktop-entry.sh" "$program" || echo "The desktop entry could not be installed." >&2
exec "$program" "$@"
