#!/usr/bin/env bash
# Installs what is needed, builds build/vantorel and plays the bundled demo in Data/ full screen
# (options are passed on: tools/play.sh -window -width 1280 -height 720).
# Without a display it captures the demo instead, to capture/vantorel.mp4 (1280x720, 30 frames
# per second, with its sound), showing its progress.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target vantorel
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec build/vantorel "$@"
fi
echo "No display: capturing the demo at 1280x720, 30 frames per second, into $PWD/capture/vantorel.mp4 instead."
build/vantorel -width 1280 -height 720 -capture capture/vantorel.mp4 -fps 30 "$@" > /dev/null
echo "The video is $PWD/capture/vantorel.mp4"
