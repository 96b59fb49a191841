#!/usr/bin/env bash
# Installs the Debian packages that building, testing and playing need (tools/debian-packages.txt).
set -euo pipefail
cd "$(dirname "$0")"
mapfile -t packages < debian-packages.txt
run() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    run apt-get update
    run env DEBIAN_FRONTEND=noninteractive apt-get install -y "${packages[@]}"
fi
