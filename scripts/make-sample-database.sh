#!/usr/bin/env bash
# Makes the sample database that the welcome window copies: runs
# scripts/sample-database/Sakila.sql with the sqlite3 shell into a new file at the
# path given (an existing file there is replaced). The build runs it, naming the shell
# in SQLITE3.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
out="${1:?usage: make-sample-database.sh OUTPUT.db}"
rm -f "$out" "$out-journal"
tmp="$out.part"
rm -f "$tmp"
# foreign_key_check prints every broken reference; any output is a fault of the script.
problems="$("${SQLITE3:-sqlite3}" -bail "$tmp" < "$here/sample-database/Sakila.sql")"
if [ -n "$problems" ]; then
    echo "The sample database has broken references:" >&2
    echo "$problems" >&2
    rm -f "$tmp"
    exit 1
fi
mv "$tmp" "$out"
