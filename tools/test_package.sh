#!/usr/bin/env bash
# Builds the Debian package of vantorel (cpack -G DEB) and checks it on a clean Debian 12: a
# minimal root made by debootstrap, where "apt install ./vantorel_*.deb" brings what it needs from
# Debian's mirror; then, as a user that is not root, `vantorel` from the PATH captures two frames
# of the example demo it installed.
#
#   tools/test_package.sh
#
# Needs root (debootstrap), bubblewrap and access to deb.debian.org (or VANTOREL_DEBIAN_MIRROR).
# VANTOREL_BUILD_DIR (default build) is the build to package; VANTOREL_PACKAGE_ROOT (default
# build-package-root) receives the Debian root, made again on each run.
set -euo pipefail
cd "$(dirname "$0")/.."
dev=${VANTOREL_BUILD_DIR:-build}
chroot_dir=${VANTOREL_PACKAGE_ROOT:-build-package-root}
mirror=${VANTOREL_DEBIAN_MIRROR:-http://deb.debian.org/debian}
logs=$dev/package-test

fail() {
    echo "test_package: FAILED: $*" >&2
    exit 1
}
step() { echo "test_package: $*"; }
[ "$(id -u)" -eq 0 ] || fail "needs root (debootstrap makes the clean system)"
for tool in debootstrap bwrap dpkg-shlibdeps; do
    command -v "$tool" > /dev/null || fail "$tool is not installed"
done

step "package from $dev"
[ -f "$dev/CMakeCache.txt" ] || cmake -S . -B "$dev" -DCMAKE_BUILD_TYPE=RelWithDebInfo
mkdir -p "$logs"
cmake --build "$dev" -j"$(nproc)" --target vantorel
rm -f "$dev"/vantorel_*.deb
(cd "$dev" && cpack -G DEB) > "$logs/cpack.log" || fail "cpack failed: $(cat "$logs/cpack.log")"
package=$(ls "$dev"/vantorel_*.deb)
step "made $(basename "$package"), $(stat -c %s "$package") bytes; it depends on: $(dpkg-deb -f "$package" Depends)"
contents=$(dpkg-deb -c "$package")
grep -q ' ./usr/bin/vantorel$' <<< "$contents" || fail "the package holds no /usr/bin/vantorel"
grep -q ' ./usr/share/vantorel/example/Data/scene01.txt$' <<< "$contents" || fail "the package holds no example"
grep -q ' ./usr/share/doc/vantorel/docs/authoring.md$' <<< "$contents" || fail "the package holds no documentation"

step "a clean Debian 12 in $chroot_dir"
rm -rf "$chroot_dir"
debootstrap --variant=minbase bookworm "$chroot_dir" "$mirror" > "$logs/debootstrap.log" 2>&1 ||
    fail "debootstrap failed: $(tail -n 20 "$logs/debootstrap.log")"
cp "$package" "$chroot_dir/tmp/"
inside() { # runs a command in the clean system as root, or with --user as user 1000 (root outside)
    local who=(--cap-add ALL)
    if [ "$1" = --user ]; then
        who=(--unshare-user --uid 1000 --gid 1000)
        shift
    fi
    bwrap --bind "$chroot_dir" / --proc /proc --dev /dev --tmpfs /run --ro-bind /etc/resolv.conf /etc/resolv.conf \
        "${who[@]}" --clearenv --setenv PATH /usr/sbin:/usr/bin:/sbin:/bin --setenv HOME /tmp/home \
        --setenv DEBIAN_FRONTEND noninteractive /bin/sh -c "$1"
}
step "apt install ./$(basename "$package")"
inside "apt-get update -q && apt install -y -q /tmp/$(basename "$package")" > "$logs/apt.log" 2>&1 ||
    fail "apt install failed: $(tail -n 20 "$logs/apt.log")"

step "vantorel from the PATH, as a user, captures the example"
mkdir -p "$chroot_dir/tmp/home"
inside --user 'cd /tmp/home && vantorel --version && cp -r /usr/share/vantorel/example demo && cd demo &&
    vantorel -width 160 -height 90 -capture frames -fps 1 -start 30 -frames 2 && ls frames' \
    > "$logs/run.log" 2>&1 || fail "the installed vantorel failed: $(tail -n 20 "$logs/run.log")"
for file in frame_00030.png frame_00031.png audio.wav; do
    [ -s "$chroot_dir/tmp/home/demo/frames/$file" ] || fail "the capture left no $file: $(tail -n 20 "$logs/run.log")"
done
step "passed: $(head -n 1 "$logs/run.log") installed and captured 2 frames with their sound"
