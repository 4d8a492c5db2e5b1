#!/usr/bin/env bash
# Long runs of the MySQL dump generator: generated SQLite tables with hostile names, random
# types, keys and foreign keys are dumped, loaded into a private MariaDB server and compared
# value for value. Runs seeds FIRST .. FIRST+COUNT-1 with TABLES tables each (defaults 1000,
# 40, 25) from the test build in build/ (TABULO_BUILD_DIR), stops at the first failing seed
# and prints it shrunk to the fewest tables, rows, indexes and keys that still fail, then
# how many tables loaded with every value equal. For example
#   scripts/mysql-dump-generator.sh 1000 40 25
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
first="${1:-1000}"
count="${2:-40}"
tables="${3:-25}"
build="${TABULO_BUILD_DIR:-$here/build}"
program="$build/tests/test_app_MySQLDumpLoad"
if [ ! -x "$program" ]; then
    echo "No $program: build the tests first (scripts/build.sh -DTABULO_BUILD_TESTS=ON)." >&2
    exit 2
fi
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
HOME="$home" QT_QPA_PLATFORM=offscreen TABULO_REQUIRE_MARIADB=1 \
    TABULO_MYSQL_DUMP_SEEDS="$first,$count,$tables" \
    "$program" --gtest_filter='*GeneratedNamesTypesAndKeysLoadWithEveryValue*'
