#!/usr/bin/env bash
# Plays the bundled demo in a window on a virtual X display for SECONDS (default 30) and prints
# the main loop's figures: frames per second, median and 99th-percentile frame time, the main
# thread's CPU time per frame, and what playback created or loaded (both must be 0).
#
#   bench/interactive_timings.sh [SECONDS] [WIDTH] [HEIGHT] [extra vantorel options...]
#
# Run from the repository root after building build/vantorel.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
width=${2:-1280}
height=${3:-720}
shift $(( $# < 3 ? $# : 3 ))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "$((seconds * 1000)) close" > "$work/events.txt"
VANTOREL_NO_MESSAGE_BOX=1 SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} \
    timeout $((seconds + 300)) tools/xvfb_run.sh -s "-screen 0 ${width}x${height}x24" \
    build/vantorel -window -width "$width" -height "$height" -events "$work/events.txt" \
    -timings "$work/timings.txt" "$@" > "$work/out.log" 2>&1 || { tail -20 "$work/out.log"; exit 1; }
echo "${width}x${height}, ${seconds} s in a window under Xvfb:"
sed 's/^/  /' "$work/timings.txt"
