#!/usr/bin/env bash
# Installs the Debian packages listed in packages.txt that are not installed yet.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mapfile -t wanted < <(grep -vE '^\s*(#|$)' "$here/packages.txt")
missing=()
for pkg in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$pkg")
    fi
done
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
if [ ${#missing[@]} -ne 0 ]; then
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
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
