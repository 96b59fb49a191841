#!/usr/bin/env bash
# Writes the bundled demo's sound track Data/soundtrack.mp3: 92.5 s in A minor at 96 beats per
# minute, one bar (2.5 s, exactly 29 ticks) per chord, in six sections that follow the scenes:
#
#   bars  1- 5  Halo       (scene01.txt, 145 ticks)  pad swelling out of silence, bells
#   bars  6-13  Valley     (scene02.txt, 232 ticks)  pad and plucked arpeggio
#   bars 14-19  Orrery     (scene03.txt, 174 ticks)  bass enters, bells in quarters
#   bars 20-25  Conduit    (scene04.txt, 174 ticks)  drums; a crash on the flash (bar 23)
#   bars 26-32  Fireflies  (scene05.txt, 203 ticks)  drums drop out, sparse high plucks
#   bars 33-37  Dawn       (scene08.txt, 145 ticks)  the major close, fading out
#
# Every track is built bar by bar (each bar exactly 110250 samples, so nothing drifts from the
# picture), then the tracks are mixed, reverberated and encoded at 64 kbps, 44100 Hz stereo.
# Authoring tools only (sox synthesises, lame encodes); the build never runs this script.
set -euo pipefail
export SOX_OPTS="-R -V1" # repeatable dither (the same files on every run), errors only
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

rate=44100
bar_samples=110250 # 2.5 s
step=0.3125        # an eighth note

# One chord per bar: pad voicing (four notes), then the bass note.
chords=(
    "A2 E3 C4 B4 A1"   "A2 E3 C4 E4 A1"   "F2 C3 A3 E4 F1"   "F2 C3 A3 G4 F1"   "E2 B2 G#3 E4 E1"
    "A2 E3 C4 E4 A1"   "F2 C3 A3 E4 F1"   "C3 G3 E4 G4 C2"   "G2 D3 B3 D4 G1"
    "A2 E3 C4 E4 A1"   "F2 C3 A3 E4 F1"   "C3 G3 E4 G4 C2"   "E2 B2 G#3 D4 E1"
    "D3 A3 F4 A4 D2"   "A2 E3 C4 E4 A1"   "F2 C3 A3 E4 F1"   "C3 G3 E4 G4 C2"   "D3 A3 F4 A4 D2"   "E2 B2 G#3 D4 E1"
    "A2 E3 C4 E4 A1"   "F2 C3 A3 E4 F1"   "G2 D3 B3 D4 G1"   "E2 B2 G#3 D4 E1"   "A2 E3 C4 E4 A1"   "E2 B2 G#3 E4 E1"
    "F2 C3 A3 E4 F1"   "C3 G3 E4 G4 C2"   "A2 E3 C4 E4 A1"   "G2 D3 B3 D4 G1"   "F2 C3 A3 E4 F1"   "C3 G3 E4 G4 C2"   "E2 B2 G#3 E4 E1"
    "F2 C3 A3 E4 F1"   "G2 D3 B3 D4 G1"   "C3 G3 E4 G4 C2"   "C3 G3 E4 G4 C2"   "C3 G3 E4 C5 C2"
)
# Section of each bar (1 to 6) and the pad's loudness per section.
sections=(1 1 1 1 1 2 2 2 2 2 2 2 2 3 3 3 3 3 3 4 4 4 4 4 4 5 5 5 5 5 5 5 6 6 6 6 6)
pad_volume=(0 0.16 0.2 0.2 0.2 0.18 0.22)
flash_bar=23

up() { # the note an octave above: up C4 -> C5
    local name=${1%?} octave=${1: -1}
    echo "$name$((octave + 1))"
}

note() { # note KIND NAME -> the path of a cached one-step-or-longer note file
    local kind=$1 tone=$2 file="$work/${1}_${2//#/s}.wav"
    if [ ! -f "$file" ]; then
        case $kind in
        pluck) sox -n -r $rate -c 1 -b 16 "$file" synth 0.9 pluck "$tone" fade q 0.004 0.9 0.6 vol 0.5 ;;
        bell)  sox -n -r $rate -c 1 -b 16 "$file" synth 1.6 sine "$tone" sine "$(up "$tone")" remix 1v0.7,2v0.25 \
                   fade q 0.003 1.6 1.5 vol 0.35 ;;
        bass)  sox -n -r $rate -c 1 -b 16 "$file" synth 0.3 square "$tone" lowpass 300 fade q 0.005 0.3 0.15 vol 0.5 ;;
        kick)  sox -n -r $rate -c 1 -b 16 "$file" synth 0.28 sine 110:40 fade q 0.002 0.28 0.2 vol 0.9 ;;
        hat)   sox -n -r $rate -c 1 -b 16 "$file" synth 0.06 whitenoise highpass 7000 fade q 0.001 0.06 0.05 vol 0.25 ;;
        crash) sox -n -r $rate -c 1 -b 16 "$file" synth 2.4 pinknoise highpass 3000 fade q 0.005 2.4 2.3 vol 0.35 ;;
        esac
    fi
    echo "$file"
}

# bar_of TARGET EVENTS...: mixes "STEP:FILE" events (STEP in eighths from the bar's start) into
# one mono bar of exactly bar_samples, silence where nothing plays.
bar_of() {
    local target=$1
    shift
    local inputs=("-v" "1" "$work/silence.wav")
    local event index=0
    for event in "$@"; do
        local at=${event%%:*} file=${event#*:}
        local placed="$work/placed_${index}.wav"
        sox "$file" "$placed" pad "$(echo "$at * $step" | bc -l)"
        inputs+=("-v" "1" "$placed")
        index=$((index + 1))
    done
    if [ ${#inputs[@]} -eq 3 ]; then
        cp "$work/silence.wav" "$target"
    else
        sox -m "${inputs[@]}" "$target" trim 0 ${bar_samples}s
    fi
}

sox -n -r $rate -c 1 -b 16 "$work/silence.wav" trim 0 ${bar_samples}s

pad_bars=()
arp_bars=()
bass_bars=()
drum_bars=()
for index in "${!chords[@]}"; do
    read -r -a tones <<< "${chords[$index]}"
    section=${sections[$index]}
    number=$((index + 1))
    in_section=0
    for ((k = 0; k < index; k++)); do [ "${sections[$k]}" = "$section" ] && in_section=$((in_section + 1)); done

    # Pad: four voices, a little detuned between the ears, swelling with each chord.
    volume=${pad_volume[$section]}
    [ "$section" = 1 ] && volume=$(echo "0.05 + 0.035 * $in_section" | bc -l)
    pad="$work/pad_$number.wav"
    sox -n -r $rate -c 2 -b 16 "$pad" synth 2.5 sine "${tones[0]}" sine "${tones[1]}" sine "${tones[2]}" \
        sine "${tones[3]}" triangle "${tones[0]}" remix 1,2v0.8,3v0.7,5v0.3 1v0.9,2v0.7,3,4v0.6 \
        tremolo 0.4 20 fade q 0.25 2.5 0.3 vol "$volume"
    pad_bars+=("$pad")

    # Arpeggio and bells.
    events=()
    case $section in
    1) [ $((in_section % 2)) = 1 ] && events=("0:$(note bell "$(up "${tones[3]}")")" "5:$(note bell "$(up "${tones[2]}")")") ;;
    2 | 6) order=(1 2 3 2 1 2 3 4)
       for s in 0 1 2 3 4 5 6 7; do
           events+=("$s:$(note pluck "$(up "${tones[${order[$s]}]}")")")
       done
       [ "$section" = 6 ] && [ "$number" = 37 ] && events=("0:$(note bell "$(up "${tones[3]}")")") ;;
    3) for s in 0 2 4 6; do events+=("$s:$(note bell "$(up "${tones[$(( (s / 2) % 3 + 1 ))]}")")"); done ;;
    4) order=(3 1 2 3 1 2 3 2)
       for s in 0 1 2 3 4 5 6 7; do events+=("$s:$(note pluck "$(up "${tones[${order[$s]}]}")")"); done ;;
    5) pattern=("0 3 6" "2 5" "1 4 7" "3 6")
       for s in ${pattern[$((in_section % 4))]}; do
           events+=("$s:$(note pluck "$(up "$(up "${tones[$(( s % 3 + 1 ))]}")")")")
       done ;;
    esac
    bar_of "$work/arp_$number.wav" "${events[@]}"
    arp_bars+=("$work/arp_$number.wav")

    # Bass: quarters in the orrery, eighths in the conduit, long notes in the close.
    events=()
    case $section in
    3) for s in 0 2 4 6; do events+=("$s:$(note bass "${tones[4]}")"); done ;;
    4) for s in 0 1 2 3 4 5 6 7; do events+=("$s:$(note bass "${tones[4]}")"); done ;;
    5) events=("0:$(note bass "${tones[4]}")") ;;
    6) [ "$number" -lt 37 ] && events=("0:$(note bass "${tones[4]}")" "4:$(note bass "${tones[4]}")") ;;
    esac
    bar_of "$work/bass_$number.wav" "${events[@]}"
    bass_bars+=("$work/bass_$number.wav")

    # Drums: only in the conduit; the flash gets a crash.
    events=()
    if [ "$section" = 4 ]; then
        for s in 0 2 4 6; do events+=("$s:$(note kick x)"); done
        for s in 1 3 5 7; do events+=("$s:$(note hat x)"); done
        [ "$number" = $flash_bar ] && events+=("0:$(note crash x)")
    fi
    bar_of "$work/drums_$number.wav" "${events[@]}"
    drum_bars+=("$work/drums_$number.wav")
done

sox "${pad_bars[@]}" "$work/pad.wav"
sox "${arp_bars[@]}" "$work/arp_mono.wav"
sox "$work/arp_mono.wav" -c 2 "$work/arp.wav" remix 1v0.55 1v0.9 echo 0.8 0.7 375 0.3
sox "${bass_bars[@]}" -c 2 "$work/bass.wav"
sox "${drum_bars[@]}" -c 2 "$work/drums.wav" remix 1v0.9 1v0.8
length=$(echo "${#chords[@]} * 2.5" | bc -l)
sox -m -v 0.45 "$work/pad.wav" -v 0.35 "$work/arp.wav" -v 0.4 "$work/bass.wav" -v 0.4 "$work/drums.wav" \
    -b 16 "$work/mix.wav" highpass 30 reverb 40 50 70 trim 0 "$length" fade q 0 "$length" 4 gain -n -2
lame --quiet -b 64 --resample 44.1 -q 2 --noreplaygain "$work/mix.wav" Data/soundtrack.mp3
ls -l Data/soundtrack.mp3
