#!/usr/bin/env bash
# Installs what is needed, builds build/vantorel and plays the bundled demo in Data/ full screen
# (options are passed on: tools/play.sh -window -width 1280 -height 720).
# Without a display it renders the demo to capture/ instead: PNG frames, the sound track as
# audio.wav, and the ffmpeg command that makes a video of them.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target vantorel
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec build/vantorel "$@"
fi
echo "No display: capturing the demo at 1280x720, 30 frames per second, into $PWD/capture/ instead."
build/vantorel -width 1280 -height 720 -capture capture -fps 30 "$@" | grep -v '^Capturing frame' || exit 1
echo "Frames and audio.wav are in $PWD/capture/; the ffmpeg line above makes a video of them."
