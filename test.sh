#!/usr/bin/env bash
# Sets up what is missing, builds, and runs every test headless, with a private
# session bus and an unlocked keyring so the keychain tests talk to a real Secret Service.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh"
build="${TABULO_BUILD_DIR:-$here/build}"
testhome="$(mktemp -d)"
trap 'rm -rf "$testhome"' EXIT
export HOME="$testhome"
export XDG_CONFIG_HOME="$testhome/.config" XDG_DATA_HOME="$testhome/.local/share" \
       XDG_CACHE_HOME="$testhome/.cache" XDG_RUNTIME_DIR="$testhome/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen
export TABULO_TESTDATA="${TABULO_TESTDATA:-$here/../shared/testdata}"
exec dbus-run-session -- bash -c '
    echo -n test-password | gnome-keyring-daemon --unlock --components=secrets >/dev/null
    cd "'"$build"'" && ctest --output-on-failure --timeout 300 -j "$(nproc)" "$@"
' ctest-runner "$@"
