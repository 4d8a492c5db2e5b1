#!/usr/bin/env bash
# Sets up what is missing, builds, and runs every test headless, with a private
# session bus and an unlocked keyring so the keychain tests talk to a real Secret Service.
# TABULO_SANITIZER=address or =thread runs the tests of an instrumented tree (see scripts/build.sh).
# TABULO_REQUIRE_KEYRING=1 fails the run when the keyring does not start (the keychain tests
# would be skipped otherwise). A filter that matches no test fails the run.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
case "${TABULO_SANITIZER:-}" in
    address) default_build="$here/build-asan" ;;
    thread) default_build="$here/build-tsan" ;;
    *) default_build="$here/build" ;;
esac
export TABULO_BUILD_DIR="${TABULO_BUILD_DIR:-$default_build}"
"$here/scripts/install-deps.sh" --tests
"$here/scripts/build.sh" -DTABULO_BUILD_TESTS=ON
# The fuzz targets are built (with clang, into build-fuzz/) but not run: one that no longer
# builds fails the run.
"$here/scripts/fuzz.sh" --build
build="$TABULO_BUILD_DIR"
testhome="$(mktemp -d "${TMPDIR:-/tmp}/tabulo-tests-XXXXXX")"
trap 'rm -rf "$testhome"' EXIT
# Named for the tests that search the whole home for what must never reach the disk.
export HOME="$testhome" TABULO_TEST_HOME="$testhome"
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
    # The keyring counts as started once its default collection answers unlocked.
    keyring_unlocked() {
        dbus-send --session --print-reply --dest=org.freedesktop.secrets \
            /org/freedesktop/secrets/aliases/default org.freedesktop.DBus.Properties.Get \
            string:org.freedesktop.Secret.Collection string:Locked 2>&1 | grep -q "boolean false"
    }
    if ! started="$(echo -n test-password | gnome-keyring-daemon --unlock --components=secrets 2>&1)" \
        || ! keyring_unlocked; then
        echo "gnome-keyring did not start with an unlocked keyring: the keychain tests are skipped." >&2
        if [ -n "$started" ]; then echo "gnome-keyring-daemon: $started" >&2; fi
        if [ "${TABULO_REQUIRE_KEYRING:-}" = 1 ]; then
            echo "TABULO_REQUIRE_KEYRING=1: the run fails." >&2
            exit 1
        fi
    fi
    cd "'"$build"'" && ctest --output-on-failure --no-tests=error --timeout 300 -j "$(nproc)" "$@"
' ctest-runner "$@"
