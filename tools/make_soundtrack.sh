#!/usr/bin/env bash
# Writes the placeholder sound track Data/soundtrack.mp3: 70.4 s of synthesised chords
# (Am F C G, four times) with a plucked arpeggio, 44100 Hz stereo, 80 kbps.
# Authoring tools only (sox synthesises, lame encodes); the build never runs this script.
set -euo pipefail
export SOX_OPTS=-R # repeatable dither: the same files on every run
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

rate=44100
chord_seconds=4.4
note_seconds=0.55
chords=("A2 C4 E4 A4" "F2 A3 C4 F4" "C3 E4 G4 C5" "G2 B3 D4 G4")
arpeggio_order=(1 2 3 4 3 2 3 4)

pads=()
notes=()
for round in 0 1 2 3; do
    for index in 0 1 2 3; do
        number=$((round * 4 + index))
        read -r -a tones <<< "${chords[$index]}"
        start=$(echo "$number * $chord_seconds" | bc -l)
        # A soft pad that swells in and out, overlapping its neighbours by a second.
        pad="$work/pad_$number.wav"
        sox -r $rate -c 4 -n -c 2 -b 16 "$pad" synth 5.4 triangle "${tones[0]}" sine "${tones[1]}" \
            sine "${tones[2]}" sine "${tones[3]}" remix 1,2,3v0.8,4v0.6 1v0.8,2v0.8,3,4 \
            fade q 1.4 5.4 1.6 vol 0.22 pad "$start"
        pads+=(-v 1 "$pad")
        # Eight plucked notes an octave up, following the chord.
        for step in "${arpeggio_order[@]}"; do
            tone="${tones[$((step - 1))]}"
            octave=$(( ${tone: -1} + 1 ))
            note="$work/note_${#notes[@]}.wav"
            sox -r $rate -c 1 -n -b 16 "$note" synth $note_seconds pluck "${tone%?}$octave" \
                fade q 0.005 $note_seconds 0.35 vol 0.3
            notes+=("$note")
        done
    done
done

sox "${notes[@]}" "$work/arpeggio_mono.wav"
sox "$work/arpeggio_mono.wav" -c 2 "$work/arpeggio.wav" remix 1v0.6 1v1.0
sox -m "${pads[@]}" -v 1 "$work/arpeggio.wav" -b 16 "$work/mix.wav" \
    highpass 30 reverb 45 50 80 trim 0 70.4 fade q 0.5 70.4 3 gain -n -3
lame --quiet -b 80 --resample 44.1 -q 2 --noreplaygain "$work/mix.wav" Data/soundtrack.mp3
ls -l Data/soundtrack.mp3
