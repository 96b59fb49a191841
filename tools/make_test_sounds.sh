#!/usr/bin/env bash
# Writes the small sound files the music tests decode into tests/data/music/.
# Authoring tools only (sox synthesises, lame encodes); the build never runs this script.
#
#   sine_44100_stereo.mp3  100019 frames: left 441 Hz, right 882 Hz, each at amplitude 0.5
#   sine_1khz.mp3          88200 frames (2 s), 1000 Hz on both channels at amplitude 0.5
#   sine_untagged.mp3      25000 frames as above, VBR without the encoder's Info tag
#   sine_48000_stereo.mp3  0.5 s at 48000 Hz (must be refused)
#   sine_44100_mono.mp3    0.5 s, one channel (must be refused)
#   sine_44100_layer2.mp2  0.5 s MPEG layer 2 (must be refused)
#   not_mp3.wav            a short PCM wave file (not MPEG audio at all)
set -euo pipefail
export SOX_OPTS=-R # repeatable dither: the same files on every run
cd "$(dirname "$0")/.."
out=tests/data/music
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 441 Hz and 882 Hz have whole periods of 100 and 50 samples at 44100 Hz.
sox -r 44100 -n -c 2 -b 16 "$work/sine.wav" synth 100019s sine 441 sine 882 vol 0.5
lame --quiet -V 2 --noreplaygain "$work/sine.wav" "$out/sine_44100_stereo.mp3"

sox -r 44100 -n -c 2 -b 16 "$work/1khz.wav" synth 88200s sine 1000 vol 0.5
lame --quiet -b 96 --resample 44.1 --noreplaygain "$work/1khz.wav" "$out/sine_1khz.mp3"

sox -r 44100 -n -c 2 -b 16 "$work/short.wav" synth 25000s sine 441 sine 882 vol 0.5
lame --quiet -V 2 -t --noreplaygain "$work/short.wav" "$out/sine_untagged.mp3"

sox -n -r 48000 -c 2 -b 16 "$work/sine48.wav" synth 0.5 sine 480 sine 960 vol 0.5
lame --quiet -b 96 --resample 48 --noreplaygain "$work/sine48.wav" "$out/sine_48000_stereo.mp3"

sox -n -r 44100 -c 1 -b 16 "$work/mono.wav" synth 0.5 sine 441 vol 0.5
lame --quiet -b 64 --resample 44.1 -m m --noreplaygain "$work/mono.wav" "$out/sine_44100_mono.mp3"

sox -n -r 44100 -c 2 -b 16 "$work/layer2.wav" synth 0.5 sine 441 sine 882 vol 0.5
sox "$work/layer2.wav" -C 128 "$out/sine_44100_layer2.mp2"

sox -n -r 8000 -c 1 -b 16 "$out/not_mp3.wav" synth 0.25 sine 440 vol 0.5

ls -l "$out"
