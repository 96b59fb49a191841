#!/usr/bin/env bash
# Captures the demo in shards with GNU parallel, on the local cores or on other machines over ssh,
# then joins the shards' frames and sound and, for a video target, encodes the video.
#
#   tools/capture_parallel.sh [-j JOBS] [-S HOST1,HOST2,...] [-n SHARDS] TARGET [OPTIONS...]
#
# TARGET is a folder (frames and audio.wav, as -capture DIR writes them) or a video file
# (NAME.mp4, .mkv, .mov or .webm). OPTIONS go to every shard: -width, -height, -fps, -start,
# -frames, -scene. Run it from the folder that holds Data/. With -S, every host needs the project
# folder, built, at the same path as here (and rsync, for the frames to come back); add ':' to
# the list to use this machine too. SHARDS defaults to JOBS (the number of cores) locally and to
# four per host over ssh. The shards' frames are the same bytes as one run's, and the joined
# audio.wav is the same file as one run's.
set -euo pipefail

usage() {
    echo "usage: $0 [-j JOBS] [-S HOST1,HOST2,...] [-n SHARDS] TARGET [OPTIONS...]" >&2
    exit 2
}

jobs=$(nproc)
hosts=""
shards=""
while [ $# -gt 0 ]; do
    case "$1" in
    -j) [ $# -ge 2 ] || usage; jobs=$2; shift 2 ;;
    -S) [ $# -ge 2 ] || usage; hosts=$2; shift 2 ;;
    -n) [ $# -ge 2 ] || usage; shards=$2; shift 2 ;;
    -h | --help) usage ;;
    *) break ;;
    esac
done
[ $# -ge 1 ] || usage
target=$1
shift
options=("$@")

vantorel=${VANTOREL:-$(cd "$(dirname "$0")/.." && pwd)/build/vantorel}
[ -x "$vantorel" ] || { echo "No program at $vantorel: build it first (cmake --build build --target vantorel)" >&2; exit 1; }
command -v parallel > /dev/null || { echo "GNU parallel is not installed: apt-get install parallel" >&2; exit 1; }
[ -d Data ] || { echo "Run this from the folder that holds Data/" >&2; exit 1; }

fps=60
frames=""
for ((i = 0; i < ${#options[@]}; i++)); do
    case "${options[i]}" in
    -fps) fps=${options[i + 1]:-60} ;;
    -frames) frames=${options[i + 1]:-} ;;
    -capture | -shard | -build) echo "$0 sets ${options[i]} itself" >&2; exit 2 ;;
    esac
done

video=""
case "${target,,}" in
*.mp4 | *.mkv | *.mov | *.webm) video=$target ;;
esac
if [ -n "$video" ]; then
    command -v ffmpeg > /dev/null || {
        echo "Cannot capture to $video: the ffmpeg program is not installed. Install it (apt-get install ffmpeg) or capture to a folder instead." >&2
        exit 1
    }
fi

where=(-j "$jobs")
if [ -n "$hosts" ]; then
    where=(-S "$hosts")
    host_count=$(tr ',' '\n' <<< "$hosts" | grep -c .)
    shards=${shards:-$((4 * host_count))}
fi
shards=${shards:-$jobs}
if [ -n "$frames" ] && [ "$frames" -gt 0 ] 2> /dev/null && [ "$shards" -gt "$frames" ]; then
    shards=$frames
fi
[ "$shards" -ge 1 ] 2> /dev/null || { echo "Invalid number of shards: $shards" >&2; exit 2; }

# The shards write beside the target, under absolute paths that are the same on every host.
mkdir -p "$(dirname "$target")"
parent=$(cd "$(dirname "$target")" && pwd)
work=$(mktemp -d "$parent/.$(basename "$target").shards.XXXXXX")
trap 'rm -rf "$work"' EXIT

quoted_options=$(printf ' %q' "${options[@]}")
[ ${#options[@]} -gt 0 ] || quoted_options=""
shard_command="cd $(printf %q "$PWD") && $(printf %q "$vantorel")$quoted_options -capture $(printf %q "$work")/shard_{} -shard {}/$shards > /dev/null"
transfer=()
if [ -n "$hosts" ]; then
    transfer=(--return "$work/shard_{}" --cleanup)
fi
echo "Capturing in $shards shards (${where[*]})..." >&2
seq 0 $((shards - 1)) | parallel "${where[@]}" --halt now,fail=1 --tagstring 'shard {}:' "${transfer[@]}" "$shard_command"

# Frames: each shard holds its own frame numbers; the join is a move.
joined=$work/joined
if [ -z "$video" ]; then
    mkdir -p "$target"
    joined=$target
fi
mkdir -p "$joined"
first=""
for ((i = 0; i < shards; i++)); do
    shard=$work/shard_$i
    shopt -s nullglob
    shard_frames=("$shard"/frame_*.png)
    shopt -u nullglob
    [ ${#shard_frames[@]} -gt 0 ] || { echo "Shard $i wrote no frames" >&2; exit 1; }
    if [ -z "$first" ]; then
        first=$(basename "${shard_frames[0]}" .png)
        first=$((10#${first#frame_}))
    fi
    mv -f "${shard_frames[@]}" "$joined/"
done

# Sound: one header for the whole, then every shard's samples in order. Each audio.wav is a
# 44-byte header and the samples of exactly its frames, so the parts join without a gap.
little_endian32() {
    local value=$1
    printf "\\x$(printf %02x $((value & 255)))\\x$(printf %02x $(((value >> 8) & 255)))"
    printf "\\x$(printf %02x $(((value >> 16) & 255)))\\x$(printf %02x $(((value >> 24) & 255)))"
}
sound=""
if [ -f "$work/shard_0/audio.wav" ]; then
    data=0
    for ((i = 0; i < shards; i++)); do
        data=$((data + $(stat -c %s "$work/shard_$i/audio.wav") - 44))
    done
    sound=$joined/audio.wav
    {
        printf 'RIFF'
        little_endian32 $((data + 36))
        head -c 40 "$work/shard_0/audio.wav" | tail -c 32
        little_endian32 "$data"
        for ((i = 0; i < shards; i++)); do
            tail -c +45 "$work/shard_$i/audio.wav"
        done
    } > "$work/audio.wav"
    mv -f "$work/audio.wav" "$sound"
fi

pattern=$joined/frame_%05d.png
if [ -z "$video" ]; then
    echo "Captured to $target/"
    echo "Make a video with: ffmpeg -framerate $fps -start_number $first -i $(printf %q "$pattern")${sound:+ -i $(printf %q "$sound")} -c:v libx264 -crf 18 -pix_fmt yuv420p${sound:+ -c:a aac} video.mp4"
    exit 0
fi

# The same encoder settings as vantorel -capture NAME.mp4.
case "${video,,}" in
*.webm) codecs=(-c:v libvpx-vp9 -crf 31 -b:v 0 -row-mt 1 -deadline good -cpu-used 4 -pix_fmt yuv420p)
        [ -z "$sound" ] || codecs+=(-c:a libopus -b:a 160k) ;;
*) codecs=(-c:v libx264 -preset veryfast -crf 18 -pix_fmt yuv420p)
   [ -z "$sound" ] || codecs+=(-c:a aac -b:a 192k)
   case "${video,,}" in *.mp4 | *.mov) codecs+=(-movflags +faststart) ;; esac ;;
esac
inputs=(-framerate "$fps" -start_number "$first" -i "$pattern")
[ -z "$sound" ] || inputs+=(-i "$sound")
extension=${video##*.}
echo "Encoding $video..." >&2
ffmpeg -hide_banner -nostdin -nostats -loglevel error -y "${inputs[@]}" "${codecs[@]}" "$work/video.$extension"
mv -f "$work/video.$extension" "$video"
echo "Captured to $video"
