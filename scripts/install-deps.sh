#!/usr/bin/env bash
# Installs the Debian packages that are not installed yet: those of packages.txt (what the
# program needs to build and run), and with --tests those of packages-tests.txt too (what
# only the tests need, with the locales they run under).
#
# The test packages bring system services (openssh-server's sshd, mariadb-server's MariaDB)
# that the tests never use: they start servers of their own. So that installing them starts
# and enables none of those services, they are installed while /usr/sbin/policy-rc.d answers
# 101 (Debian's convention: "action forbidden", honoured by invoke-rc.d and
# deb-systemd-invoke; a policy-rc.d already there is put back afterwards), and every service
# that this install enabled is disabled again: the systemd links and SysV start links that
# were not there before it are taken back. Packages that are installed already, and their
# services, are left as they are.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tests=false
case "${1:-}" in
    "") ;;
    --tests) tests=true ;;
    *) echo "usage: install-deps.sh [--tests]" >&2; exit 2 ;;
esac

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

# The packages of a list that are not installed, one a line.
missing_from() {
    local pkg
    grep -vE '^\s*(#|$)' "$1" | while read -r pkg; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            echo "$pkg"
        fi
    done
}

updated=false
apt_install() {
    echo "Installing: $*"
    if ! $updated; then
        $sudo apt-get update -qq
        updated=true
    fi
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "$@"
}

# What makes a service start at boot: the links in /etc/systemd/system (wants, requires and
# aliases), and the start links of SysV scripts in /etc/rc?.d. One a line, sorted.
enabling_links() {
    { find /etc/systemd/system -type l 2>/dev/null || true; } | sed 's/^/systemd /'
    { find /etc/rc?.d -name 'S[0-9][0-9]*' 2>/dev/null || true; } | sed -E 's|.*/S[0-9][0-9]|sysv |'
}

policy=/usr/sbin/policy-rc.d
saved_policy=""
restore_policy() {
    if [ -n "$saved_policy" ]; then
        $sudo mv -f "$saved_policy" "$policy"
        saved_policy=""
    else
        $sudo rm -f "$policy"
    fi
}

# Installs the packages named with no service of theirs started, and disables again the
# services that the install enabled.
install_without_services() {
    local before name kind
    # One install of this kind at a time, so that the policy put back is the one found.
    local lock=/run/lock/tabulo-install-deps.lock
    [ -d /run/lock ] || lock=/tmp/tabulo-install-deps.lock
    [ -e "$lock" ] || $sudo touch "$lock"
    exec 9<"$lock"
    flock 9
    before="$(enabling_links | sort -u)"
    if [ -e "$policy" ]; then
        saved_policy="$(dirname "$policy")/.policy-rc.d.before-tabulo"
        $sudo cp -a "$policy" "$saved_policy"
    fi
    trap restore_policy EXIT
    trap 'exit 130' INT TERM
    printf '#!/bin/sh\n# Written by Tabulo'"'"'s scripts/install-deps.sh while it installs the test packages.\nexit 101\n' \
        | $sudo tee "$policy.new" >/dev/null
    $sudo chmod 755 "$policy.new"
    $sudo mv -f "$policy.new" "$policy"
    apt_install "$@"
    restore_policy
    trap - EXIT INT TERM
    # Each link the install made is taken back: the systemd ones are removed (as "systemctl
    # disable" would), the SysV scripts are disabled (their start links become stop links).
    comm -13 <(echo "$before") <(enabling_links | sort -u) | while read -r kind name; do
        case "$kind" in
            systemd)
                echo "Disabling $(basename "$(readlink "$name")"), which the install enabled ($name)."
                $sudo rm -f "$name" ;;
            sysv)
                echo "Disabling the SysV service $name, which the install enabled."
                $sudo update-rc.d "$name" disable >/dev/null 2>&1 ;;
        esac
    done
    if [ -d /run/systemd/system ]; then
        $sudo systemctl daemon-reload
    fi
    local left
    left="$(comm -13 <(echo "$before") <(enabling_links | sort -u))"
    if [ -n "$left" ]; then
        echo "These services stay enabled after the install of the test packages:" >&2
        echo "$left" >&2
        return 1
    fi
    exec 9<&-
}

mapfile -t missing < <(missing_from "$here/packages.txt")
if [ ${#missing[@]} -ne 0 ]; then
    apt_install "${missing[@]}"
fi

if ! $tests; then
    exit 0
fi

mapfile -t missing < <(missing_from "$here/packages-tests.txt")
if [ ${#missing[@]} -ne 0 ]; then
    install_without_services "${missing[@]}"
fi

# Locales the tests run under (a decimal comma and German dates must not change what
# conversions read). Debian ships them as sources; generate the missing ones.
wanted_locales=(de_DE.UTF-8)
generate=()
for loc in "${wanted_locales[@]}"; do
    short="${loc%%.*}.utf8"
    if ! locale -a 2>/dev/null | grep -qix "$short"; then
        generate+=("$loc")
    fi
done
if [ ${#generate[@]} -ne 0 ]; then
    echo "Generating locales: ${generate[*]}"
    for loc in "${generate[@]}"; do
        if grep -qE "^#?\s*${loc//./\.} UTF-8" /etc/locale.gen; then
            $sudo sed -i -E "s/^#?\s*(${loc//./\.} UTF-8)/\1/" /etc/locale.gen
        else
            echo "$loc UTF-8" | $sudo tee -a /etc/locale.gen >/dev/null
        fi
    done
    $sudo locale-gen >/dev/null
fi
