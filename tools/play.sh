#!/usr/bin/env bash
# Installs what is needed, builds build/vantorel and plays the bundled demo in Data/.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target vantorel
exec build/vantorel "$@"
