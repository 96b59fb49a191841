#!/usr/bin/env bash
# Installs the Debian packages that building, testing and playing need.
set -euo pipefail
packages=(cmake g++ make pkg-config git libgtest-dev libsdl2-dev libmpg123-dev libvulkan-dev
    mesa-vulkan-drivers vulkan-validationlayers libshaderc-dev glslang-dev spirv-tools liblodepng-dev
    xvfb xauth)
run() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ] || [ "${CI:-}" = true ]; then
    run apt-get update
    run env DEBIAN_FRONTEND=noninteractive apt-get install -y "${packages[@]}"
fi
