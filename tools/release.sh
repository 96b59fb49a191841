#!/usr/bin/env bash
# Makes the release folder of a demo, ready to copy to a party machine:
#
#   tools/release.sh DEMO OUT [SCENE...]
#
#   DEMO    the folder that holds Data/
#   OUT     the folder to make; the program in it is named after OUT's last part, so OUT/NAME
#           plays the demo. An OUT that exists must be empty or an earlier release folder.
#   SCENE   the scene files the release plays, in order (default: the six default files)
#
# The program carries the demo's data (an export made with vantorel -build) and is linked to run
# on a Linux system that has only the C and C++ runtime, the Vulkan loader and a Vulkan driver,
# and the X11, Wayland and sound libraries of a desktop (tools/release-system-libraries.txt):
# SDL2, libpng and zlib are linked in, and every other library it needs
# (libmpg123, kissfft, LodePNG, and those a desktop may lack) is copied into OUT/lib, where the program
# finds it through $ORIGIN. Last it prints the folder's size, the newest glibc symbol version the
# program needs and the libraries it loads.
#
# VANTOREL_BUILD_DIR (default build) is the development build, configured when missing;
# VANTOREL_RELEASE_BUILD_DIR (default build-release) receives the export and the release build;
# VANTOREL_JOBS sets the build's parallel jobs (default: all cores).
set -euo pipefail

usage() {
    echo "usage: tools/release.sh DEMO OUT [SCENE...]" >&2
    exit 2
}
fail() {
    echo "release: $*" >&2
    exit 1
}
step() { echo "release: $*"; }

[ $# -ge 2 ] || usage
demo=$1
out=$2
shift 2
scenes=("$@")
[ -d "$demo/Data" ] || fail "$demo holds no Data/ folder"
demo=$(cd "$demo" && pwd)
name=$(basename "$out")
case $name in
"" | . | .. | /) fail "OUT needs a name for the program: $out" ;;
esac
for scene in "${scenes[@]}"; do
    case $scene in
    *";"*) fail "a scene file name with ';' cannot be listed: $scene" ;;
    esac
done
if [ -e "$out" ]; then
    [ -d "$out" ] || fail "$out exists and is not a folder"
    leftover=$(find "$out" -mindepth 1 -maxdepth 1 ! -name "$name" ! -name lib | head -n 1)
    [ -z "$leftover" ] || fail "$out is not empty and not an earlier release folder (it holds $leftover)"
fi
mkdir -p "$out"
out=$(cd "$out" && pwd)

cd "$(dirname "$0")/.."
root=$PWD
dev=${VANTOREL_BUILD_DIR:-build}
rel=${VANTOREL_RELEASE_BUILD_DIR:-build-release}
jobs=${VANTOREL_JOBS:-$(nproc)}
launcher=()
if command -v ccache > /dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

step "development build in $dev"
[ -f "$dev/CMakeCache.txt" ] || cmake -S . -B "$dev" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}"
cmake --build "$dev" -j"$jobs" --target vantorel
vantorel=$(cd "$dev" && pwd)/vantorel

mkdir -p "$rel"
export_dir=$(cd "$rel" && pwd)/release-export
rm -rf "$export_dir"
mkdir -p "$export_dir"
list=$(IFS=';' && echo "${scenes[*]}")
scene_options=()
[ ${#scenes[@]} -eq 0 ] || scene_options=(-scenes "$list")
step "exporting ${list:-the six default scenes} from $demo"
(cd "$demo" && env -u DISPLAY -u WAYLAND_DISPLAY "$vantorel" "${scene_options[@]}" -build "$export_dir") \
    > "$rel/release-export.log" || fail "the export failed (see $rel/release-export.log)"

step "release build in $rel"
cmake -S . -B "$rel" -DCMAKE_BUILD_TYPE=Release -DVANTOREL_TESTS=OFF -DVANTOREL_EMBED_DATA="$export_dir" \
    -DVANTOREL_RELEASE_SCENES="$list" -DVANTOREL_PORTABLE_RELEASE=ON "${launcher[@]}" > "$rel/release-configure.log"
cmake --build "$rel" -j"$jobs" --target vantorel-release

step "assembling $out"
system_libraries=$(grep -v '^#' tools/release-system-libraries.txt | grep -v '^$')
is_system() { grep -qxF "$1" <<< "$system_libraries"; }
needed() { objdump -p "$1" | awk '$1 == "NEEDED" { print $2 }'; }

rm -rf "${out:?}/lib" "${out:?}/$name"
mkdir -p "$out/lib"
cp "$rel/vantorel-release" "$out/$name"
strip "$out/$name"

# Every library the program needs that the party machine does not provide, with what it needs in
# turn, goes into lib/, found where this machine's loader finds it.
resolved=$(ldd "$rel/vantorel-release")
pending=("$out/$name")
while [ ${#pending[@]} -gt 0 ]; do
    file=${pending[0]}
    pending=("${pending[@]:1}")
    for soname in $(needed "$file"); do
        if is_system "$soname" || [ -e "$out/lib/$soname" ]; then
            continue
        fi
        path=$(awk -v s="$soname" '$1 == s && $3 ~ /^\// { print $3 }' <<< "$resolved")
        [ -n "$path" ] || path=$(ldconfig -p | awk -v s="$soname" '$1 == s { print $NF; exit }')
        [ -n "$path" ] || fail "$soname, which $(basename "$file") needs, is not on this machine"
        cp -L "$path" "$out/lib/$soname"
        chmod 644 "$out/lib/$soname"
        pending+=("$out/lib/$soname")
    done
done
rmdir --ignore-fail-on-non-empty "$out/lib"

size=$(du -sb "$out" | cut -f1)
newest() { objdump -T "$@" 2> /dev/null | grep -o "$pattern" | sort -uV | tail -n 1; }
pattern='GLIBC_[0-9.]*'
glibc_program=$(newest "$out/$name")
glibc_folder=$(newest "$out/$name" "$out"/lib/*)
pattern='GLIBCXX_[0-9.]*'
glibcxx_folder=$(newest "$out/$name" "$out"/lib/*)
step "made $out/$name"
echo "  folder size:    $size bytes"
echo "  newest glibc:   ${glibc_program:-none} (the program), ${glibc_folder:-none} (with lib/);" \
    "C++ runtime: ${glibcxx_folder:-none}"
echo "  program needs:  $(needed "$out/$name" | tr '\n' ' ')"
for lib in "$out"/lib/*; do
    [ -e "$lib" ] || continue
    echo "  lib/$(basename "$lib") needs: $(needed "$lib" | tr '\n' ' ')"
done
echo "  run it with:    $out/$name"
