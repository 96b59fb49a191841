#!/usr/bin/env bash
# Makes the release folder of a demo with tools/release.sh and runs it bare, as a party machine
# would: in a root that holds only the libraries such a machine has (the C and C++ runtime, the
# Vulkan loader, Mesa's lavapipe driver with what it needs, and the desktop libraries of
# tools/release-system-libraries.txt), as a user that is not root, from a read-only copy of the
# folder, started in that folder. It checks that
#   - the program and lib/ need nothing a party machine lacks;
#   - a capture there is byte-identical to the development build's (frames and sound);
#   - a window run on a virtual display plays and quits with status 0;
#   - neither run tries to create, change or remove a file anywhere but where it was asked to;
# and prints the size, the glibc version, the libraries loaded (those SDL opens at run time too)
# and the time from start to the first frame.
#
#   tools/test_release_bare.sh [DEMO [SCENE...]]     default: the bundled demo (this folder's Data/)
#
# Needs bubblewrap (bwrap), strace and Xvfb; works as root (CI) and as any other user.
# VANTOREL_BUILD_DIR and VANTOREL_RELEASE_BUILD_DIR as for tools/release.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
demo=$(cd "${1:-.}" && pwd)
[ $# -gt 0 ] && shift
scenes=("$@")
dev=${VANTOREL_BUILD_DIR:-build}
rel=${VANTOREL_RELEASE_BUILD_DIR:-build-release}

fail() {
    echo "test_release_bare: FAILED: $*" >&2
    exit 1
}
step() { echo "test_release_bare: $*"; }
for tool in bwrap strace Xvfb; do
    command -v "$tool" > /dev/null || fail "$tool is not installed"
done

mkdir -p "$rel"
work=$(cd "$rel" && pwd)/bare-test
rm -rf "$work"
mkdir -p "$work/out"
release=$work/party
tools/release.sh "$demo" "$release" "${scenes[@]}"
program=$release/party
vantorel=$(cd "$dev" && pwd)/vantorel
list=$(IFS=';' && echo "${scenes[*]}")
scene_options=()
[ ${#scenes[@]} -eq 0 ] || scene_options=(-scenes "$list")

step "what the program needs"
system_libraries=$(grep -v '^#' tools/release-system-libraries.txt | grep -v '^$')
for file in "$program" "$release"/lib/*; do
    [ -e "$file" ] || continue
    for soname in $(objdump -p "$file" | awk '$1 == "NEEDED" { print $2 }'); do
        grep -qxF "$soname" <<< "$system_libraries" || [ -e "$release/lib/$soname" ] ||
            fail "$(basename "$file") needs $soname, which is neither a party machine's nor in lib/"
    done
done
! ldd "$program" | grep -q 'not found' || fail "the program's libraries are not all found: $(ldd "$program")"
ldd "$program" | grep -E "libmpg123|liblodepng" | grep -qv "$release/lib/" &&
    fail "the program takes libmpg123 or LodePNG from the system, not from lib/"

# The bare root: the dynamic loader, the party machine's libraries the program needs, and the
# lavapipe driver with every library it needs; nothing else (no shell, no tools, no /etc).
step "making the bare root"
bare=$work/root
libdir=$bare/usr/lib/x86_64-linux-gnu
mkdir -p "$libdir" "$bare/usr/lib64" "$bare/usr/share/vulkan/icd.d" "$bare/media/party" "$bare/out" "$bare/proc" \
    "$bare/dev" "$bare/tmp/.X11-unix"
ln -s usr/lib "$bare/lib"
ln -s usr/lib64 "$bare/lib64"
icd=$(ls /usr/share/vulkan/icd.d/lvp_icd.*.json 2> /dev/null | head -n 1)
[ -n "$icd" ] || fail "the lavapipe driver (mesa-vulkan-drivers) is not installed"
cp "$icd" "$bare/usr/share/vulkan/icd.d/"
driver=$(sed -n 's/.*"library_path": *"\([^"]*\)".*/\1/p' "$icd")
cp -L "$driver" "$libdir/"
copy_libraries() { # the libraries ldd resolves for $1, except those of the release folder
    ldd "$1" | while read -r soname arrow path _; do
        if [ "$arrow" = "=>" ] && [ -f "$path" ]; then
            case $path in "$release"/*) continue ;; esac
            cp -L "$path" "$libdir/$soname"
        elif [ -f "$soname" ]; then # the dynamic loader, named by its path
            cp -L "$soname" "$bare/usr/lib64/$(basename "$soname")"
            cp -L "$soname" "$libdir/$(basename "$soname")"
        fi
    done
}
copy_libraries "$program"
copy_libraries "$driver"
step "the bare root holds $(ls "$libdir" | wc -l) libraries: $(ls "$libdir" | tr '\n' ' ')"

# Runs the release program in the bare root as user 1000, in its read-only folder, with a writable
# /out; strace notes every file operation the program makes.
run_bare() {
    local trace=$1
    shift
    strace -f -qq -o "$trace" -e trace=execve,open,openat,openat2,creat,mkdir,mkdirat,rename,renameat,renameat2,unlink,unlinkat,rmdir,symlink,symlinkat,link,linkat,truncate,chmod,fchmodat \
        bwrap --unshare-all --unshare-user --uid 1000 --gid 1000 --die-with-parent --clearenv \
        --ro-bind "$bare" / --ro-bind "$release" /media/party --bind "$work/out" /out \
        --proc /proc --dev /dev \
        --setenv HOME /home/party --setenv PATH /usr/bin --setenv VANTOREL_NO_MESSAGE_BOX 1 \
        "${bare_environment[@]}" --chdir /media/party /media/party/party "$@"
}

# Every change to the file system the program asked for, after it started, outside /out. The one
# exception is not the program's: when SDL opens the sound device, PulseAudio's client library
# makes its folder ~/.config/pulse (a desktop has it; here HOME does not exist, so it fails).
unasked_writes() {
    grep -q 'execve("/media/party/party"' "$1" || fail "$1 does not show the program starting"
    awk '/execve\("\/media\/party\/party"/ { started = 1 } started' "$1" |
        grep -E 'O_WRONLY|O_RDWR|O_CREAT|O_TRUNC|creat\(|mkdir|rename|unlink|rmdir|symlink|link\(|linkat|truncate|chmod' |
        grep -vE '"/out/' | grep -vE '^[0-9]+ +mkdir\("/home(/party(/\.config(/pulse)?)?)?", ' || true
}

# Seconds from `start` (date +%s.%N) to when FILE was written.
seconds_since() { awk -v from="$1" -v to="$(stat -c %.9Y "$2")" 'BEGIN { printf "%.3f", to - from }'; }

capture=(-width 320 -height 240 -aspect 16:9 -fps 1 -start 20 -frames 3)
step "capturing with the development build"
(cd "$demo" && env -u DISPLAY -u WAYLAND_DISPLAY "$vantorel" "${scene_options[@]}" "${capture[@]}" \
    -capture "$work/development-frames") > "$work/development.log" 2>&1 || fail "the development capture failed: $(cat "$work/development.log")"

step "capturing with the release folder, bare"
bare_environment=()
start=$(date +%s.%N)
status=0
run_bare "$work/capture.trace" "${capture[@]}" -capture /out/frames > "$work/bare-capture.log" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "the bare capture ended with status $status: $(cat "$work/bare-capture.log")"
capture_first=$(seconds_since "$start" "$work/out/frames/frame_00020.png")
for file in "$work/development-frames"/*; do
    cmp "$file" "$work/out/frames/$(basename "$file")" || fail "$(basename "$file") differs from the development build's"
done
[ "$(ls "$work/out/frames" | wc -l)" -eq "$(ls "$work/development-frames" | wc -l)" ] || fail "the captures hold different files"
writes=$(unasked_writes "$work/capture.trace")
[ -z "$writes" ] || fail "the capture changed files it was not asked to: $writes"

step "playing in a window, bare, on a virtual display"
printf '0 snapshot /out/first.png\n1000 down R\n1000 up R\n3000 snapshot /out/last.png\n3500 close\n' \
    > "$work/out/events.txt"
start=$(date +%s.%N)
status=0
export -f run_bare
export bare release work
tools/xvfb_run.sh -s '-screen 0 640x480x24' bash -c \
    'bare_environment=(--setenv LD_DEBUG files --setenv DISPLAY "$DISPLAY" --ro-bind /tmp/.X11-unix /tmp/.X11-unix)
     run_bare "$0" "$@"' \
    "$work/window.trace" -window -width 320 -height 180 -events /out/events.txt > "$work/bare-window.log" 2>&1 ||
    status=$?
[ "$status" -eq 0 ] || fail "the bare window run ended with status $status: $(grep -v 'file=\|^ *[0-9]*: *$' "$work/bare-window.log")"
[ -f "$work/out/first.png" ] && [ -f "$work/out/last.png" ] || fail "the window run showed no frames"
window_first=$(seconds_since "$start" "$work/out/first.png")
grep -qx 'Recording is off: start the program with -record FILE to record the camera' "$work/bare-window.log" ||
    fail "key R without -record did not say that recording is off"
writes=$(unasked_writes "$work/window.trace")
[ -z "$writes" ] || fail "the window run changed files it was not asked to: $writes"

# The libraries the program (SDL, the Vulkan loader) opened by itself at run time (dlopen, as the
# dynamic loader reports them), and those it looked for and did not find, marked "(absent)".
opened_at_run_time() { # trace log
    local program_lines name
    grep -o 'file=[^ ]* \[0\]; *dynamically loaded by' "$2" | sed 's/file=\([^ ]*\).*/\1/' | xargs -r -n 1 basename |
        sort -u | tr '\n' ' '
    program_lines=$(awk '/execve\("\/media\/party\/party"/ { started = 1 } started' "$1" | grep -E '"[^"]*\.so[.0-9]*"')
    for name in $(grep -oE '"[^"]*\.so[.0-9]*"' <<< "$program_lines" | tr -d '"' | xargs -n 1 basename | sort -u); do
        grep -F "/$name\"" <<< "$program_lines" | grep -qv ' = -1 ' || echo -n "$name (absent) "
    done
}

step "passed"
echo "  identical frames:             $(ls "$work/development-frames" | grep -c png), and audio.wav"
echo "  folder size:                  $(du -sb "$release" | cut -f1) bytes ($(ls "$release/lib" 2> /dev/null | tr '\n' ' '))"
echo "  newest glibc symbol:          $(objdump -T "$program" | grep -o 'GLIBC_[0-9.]*' | sort -uV | tail -n 1)"
echo "  linked (ldd):                 $(ldd "$program" | awk '{ print $1 }' | tr '\n' ' ')"
echo "  opened at run time (window):  $(opened_at_run_time "$work/window.trace" "$work/bare-window.log")"
echo "  start to first frame, bare:   capture ${capture_first} s (a 320x240 PNG written), window ${window_first} s"
