#!/usr/bin/env bash
# Runs a command on a virtual display of its own: Xvfb picks a free display number itself
# (-displayfd), so runs side by side never race for one, and the server is stopped when the
# command ends, however it ends (its exit, a signal to this script or to its process group).
#
#   tools/xvfb_run.sh [-a] [-s "SERVER ARGUMENTS"] COMMAND [ARGUMENT...]
#
# -a is accepted and ignored (every run gets a free display); -s gives Xvfb's screen arguments
# (default "-screen 0 1280x1024x24"). The command's exit status is this script's.
set -u
server_arguments="-screen 0 1280x1024x24"
while [ $# -gt 0 ]; do
    case $1 in
    -a) shift ;;
    -s) server_arguments=$2; shift 2 ;;
    *) break ;;
    esac
done
[ $# -gt 0 ] || { echo "usage: $0 [-a] [-s ARGS] COMMAND..." >&2; exit 2; }

dir=$(mktemp -d "${TMPDIR:-/tmp}/xvfb_run.XXXXXX") || exit 1
xvfb=
child=
cleanup() {
    [ -n "$child" ] && kill "$child" 2>/dev/null
    if [ -n "$xvfb" ]; then
        kill "$xvfb" 2>/dev/null
        wait "$xvfb" 2>/dev/null
    fi
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP

# shellcheck disable=SC2086
Xvfb -displayfd 3 -nolisten tcp $server_arguments 3>"$dir/display" 2>"$dir/log" &
xvfb=$!
for _ in $(seq 1 600); do
    grep -q '^[0-9][0-9]*$' "$dir/display" 2>/dev/null && break
    if ! kill -0 "$xvfb" 2>/dev/null; then
        echo "xvfb_run: Xvfb did not start:" >&2
        cat "$dir/log" >&2
        exit 1
    fi
    sleep 0.05
done
grep -q '^[0-9][0-9]*$' "$dir/display" || { echo "xvfb_run: Xvfb gave no display in 30 s" >&2; exit 1; }

export DISPLAY=":$(cat "$dir/display")"
unset XAUTHORITY
"$@" &
child=$!
wait "$child"
status=$?
child=
exit "$status"
