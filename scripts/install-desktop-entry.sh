#!/usr/bin/env bash
# Makes Tabulo known to the desktop for the current user: its desktop entry (pointing at
# the given program), its icon and its MIME package for SQLite files. Does nothing when
# the freedesktop tools are missing.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
program="${1:?usage: install-desktop-entry.sh PROGRAM}"
if ! command -v xdg-mime >/dev/null 2>&1; then
    exit 0
fi
data="${XDG_DATA_HOME:-$HOME/.local/share}"
mkdir -p "$data/applications" "$data/icons/hicolor/scalable/apps"
# The Exec line quotes the program path the way desktop entries want it.
quoted="$(printf '%s' "$program" | sed -e 's/[\\"`$]/\\&/g')"
entry="$here/resources/freedesktop/com.veltrano.tabulo.desktop"
{
    grep -v '^Exec=' "$entry"
    printf 'Exec="%s" %%F\n' "$(printf '%s' "$quoted" | sed -e 's/%/%%/g')"
} > "$data/applications/com.veltrano.tabulo.desktop"
cp "$here/resources/images/AppIcon.svg" "$data/icons/hicolor/scalable/apps/com.veltrano.tabulo.svg"
xdg-mime install --mode user --novendor "$here/resources/freedesktop/veltrano-tabulo.xml" || true
if command -v update-desktop-database >/dev/null 2>&1; then
    update-desktop-database "$data/applications" >/dev/null 2>&1 || true
fi
