#!/usr/bin/env bash
# Sets up what is missing, builds, and runs every test headless, with a private
# session bus and an unlocked keyring so the keychain tests talk to a real Secret Service.
# TABULO_SANITIZER=address or =thread runs the tests of an instrumented tree (see scripts/build.sh).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
case "${TABULO_SANITIZER:-}" in
    address) default_build="$here/build-asan" ;;
    thread) default_build="$here/build-tsan" ;;
    *) default_build="$here/build" ;;
esac
export TABULO_BUILD_DIR="${TABULO_BUILD_DIR:-$default_build}"
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh"
build="$TABULO_BUILD_DIR"
testhome="$(mktemp -d "${TMPDIR:-/tmp}/tabulo-tests-XXXXXX")"
trap 'rm -rf "$testhome"' EXIT
export HOME="$testhome"
export XDG_CONFIG_HOME="$testhome/.config" XDG_DATA_HOME="$testhome/.local/share" \
       XDG_CACHE_HOME="$testhome/.cache" XDG_RUNTIME_DIR="$testhome/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# Temporary files too, so that what a test leaves there (blob files are kept on purpose
# for the applications that open them) goes with the home.
export TMPDIR="$testhome/tmp"
mkdir -p "$TMPDIR"
export QT_QPA_PLATFORM=offscreen
export TABULO_TESTDATA="${TABULO_TESTDATA:-$here/../shared/testdata}"
if [ ! -d "$TABULO_TESTDATA" ]; then
    echo "No test data folder at $TABULO_TESTDATA (TABULO_TESTDATA): the tests that read it are skipped, or fail under TABULO_REQUIRE_TESTDATA=1." >&2
fi
# Not exec'd: the shell stays to remove the private home when the tests end.
dbus-run-session -- bash -c '
    echo -n test-password | gnome-keyring-daemon --unlock --components=secrets >/dev/null
    cd "'"$build"'" && ctest --output-on-failure --timeout 300 -j "$(nproc)" "$@"
' ctest-runner "$@"
