#!/usr/bin/env bash
# Builds vantorel-release from an export of one bundled scene and checks it against vantorel:
# it runs in a folder without Data/, links no HLSL compiler, prints the same progress (its shader
# stages load from the export where vantorel compiles them) and captures byte-identical frames.
#
#   tools/test_release.sh                  the small demo in tests/data/release/Data
#   tools/test_release.sh DATA SCENE       SCENE of the data folder DATA (e.g. Data scene02.txt)
#
# VANTOREL_BUILD_DIR (default build) is the development build, configured when missing;
# VANTOREL_RELEASE_BUILD_DIR (default build-release) receives the export and the release build.
# VANTOREL_JOBS sets the build's parallel jobs (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
data=${1:-}
scene=${2:-scene.txt}
dev=${VANTOREL_BUILD_DIR:-build}
rel=${VANTOREL_RELEASE_BUILD_DIR:-build-release}
jobs=${VANTOREL_JOBS:-$(nproc)}
capture=(-scene "$scene" -width 160 -height 90 -capture frames -fps 4 -frames 3)

fail() {
    echo "test_release: FAILED: $*" >&2
    exit 1
}
step() { echo "test_release: $*"; }

step "development build in $dev"
[ -f "$dev/CMakeCache.txt" ] || cmake -S . -B "$dev" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$dev" -j"$jobs" --target vantorel
vantorel=$(cd "$dev" && pwd)/vantorel

mkdir -p "$rel"
work=$(cd "$rel" && pwd)/test-run
rm -rf "$work"
mkdir -p "$work/development/export" "$work/release"
if [ -n "$data" ]; then
    ln -s "$(cd "$data" && pwd)" "$work/development/Data"
else
    cp -r tests/data/release/Data "$work/development/Data"
    cp tests/data/music/sine_44100_stereo.mp3 "$work/development/Data/music.mp3"
fi

# Exported with a relative path, as an author types it: the build resolves the header paths.
step "exporting $scene"
(cd "$work/development" && "$vantorel" -scene "$scene" -build export) > "$work/export.log"
[ -f "$work/development/export/filelist.h" ] || fail "the export wrote no filelist.h"

step "release build in $rel"
start=$SECONDS
cmake -S . -B "$rel" -DCMAKE_BUILD_TYPE=Release -DVANTOREL_TESTS=OFF -DVANTOREL_PORTABLE_RELEASE=OFF \
    -DVANTOREL_RELEASE_SCENES= -DVANTOREL_EMBED_DATA="$work/development/export" > "$work/configure.log"
cmake --build "$rel" -j"$jobs" --target vantorel-release
release=$(cd "$rel" && pwd)/vantorel-release
step "release build took $((SECONDS - start)) s; vantorel-release is $(stat -c %s "$release") bytes"

nm -C "$vantorel" > "$work/development.symbols"
nm -C "$release" > "$work/release.symbols"
ldd "$release" > "$work/release.libraries"
grep -q shaderc_compile_into_spv "$work/development.symbols" ||
    fail "vantorel shows no shaderc symbols: the check below would prove nothing"
! grep -E 'shaderc_|glslang::' "$work/release.symbols" || fail "vantorel-release links the HLSL compiler"
! grep -i -E 'shaderc|glslang' "$work/release.libraries" || fail "vantorel-release loads a shader compiler library"

step "capturing with both programs"
(cd "$work/development" && "$vantorel" "${capture[@]}") > "$work/development.log"
(cd "$work/release" && "$release" "${capture[@]}") > "$work/release.log"
[ ! -e "$work/release/Data" ] || fail "the release run had a Data folder"

frames=$(cd "$work/development/frames" && ls frame_*.png | wc -l)
[ "$frames" -eq 3 ] || fail "vantorel captured $frames frames, not 3"
! cmp -s "$work/development/frames/frame_00000.png" "$work/development/frames/frame_00002.png" ||
    fail "the first and the last frame are the same: the comparison would prove little"
for file in "$work/development/frames"/*; do
    name=$(basename "$file")
    cmp "$file" "$work/release/frames/$name" || fail "$name differs"
done
[ "$(ls "$work/release/frames" | wc -l)" -eq "$(ls "$work/development/frames" | wc -l)" ] ||
    fail "the captures hold different files"

# The release program loads each stage file where vantorel compiles and creates it.
grep -v '^Compiling shader: ' "$work/development.log" | sed 's/^Creating file: /Loading file: /' \
    > "$work/expected-release.log"
diff "$work/expected-release.log" "$work/release.log" || fail "the release program printed other progress lines"
grep -q '^Loading file: .*_vs$' "$work/release.log" || fail "the release program loaded no shader stage"

step "a data name that was not exported"
status=0
(cd "$work/release" && "$release" -scene missing.txt -capture frames -frames 1) > /dev/null 2> "$work/missing.err" ||
    status=$?
[ "$status" -eq 1 ] || fail "a missing scene ended with status $status"
[ "$(cat "$work/missing.err")" = "Cannot open missing.txt" ] || fail "a missing scene said: $(cat "$work/missing.err")"

step "-sync in the release program"
status=0
(cd "$work/release" && "$release" -sync 127.0.0.1:1338 -window) > /dev/null 2> "$work/sync.err" || status=$?
[ "$status" -eq 1 ] || fail "-sync ended with status $status"
grep -q '^-sync needs the data files in the Data folder' "$work/sync.err" || fail "-sync said: $(cat "$work/sync.err")"
grep -q 'tracks_txt' "$work/development/export/filelist.h" || fail "the export holds no track file"

step "passed: $frames identical frames"
