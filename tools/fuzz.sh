#!/usr/bin/env bash
# Builds the libFuzzer harnesses (fuzz/) with clang into build-fuzz/ and runs each one for a
# bounded time, from its seed corpus and with its dictionary. Fails when any harness finds a
# crash, a sanitizer report, a leak, a hang (10 s for one input) or a runaway allocation (one
# block over 512 MB, or 1 GB resident: a decompression or parsing bomb); the input that did it
# is kept under build-fuzz/findings/<harness>/.
# Usage: tools/fuzz.sh [seconds per harness, default 60] [harness ...]   (harness: fuzz_<name>.cpp)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
[ $# -gt 0 ] && shift
if [ $# -gt 0 ]; then
    harnesses=("$@")
else
    harnesses=()
    for source in fuzz/fuzz_*.cpp; do
        name=$(basename "$source" .cpp)
        harnesses+=("${name#fuzz_}")
    done
fi

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DVANTOREL_FUZZ=ON -DVANTOREL_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target fuzzers

# The build export harness writes files on every run: memory-backed storage keeps it fast.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
    export TMPDIR=/dev/shm
fi

passed=0
failed=0
for harness in "${harnesses[@]}"; do
    program=build-fuzz/fuzz/fuzz_$harness
    seeds=fuzz/corpus/$harness
    work=build-fuzz/corpus/$harness
    findings=build-fuzz/findings/$harness
    log=build-fuzz/fuzz_$harness.log
    mkdir -p "$work" "$findings"
    dict=()
    [ -f "fuzz/$harness.dict" ] && dict=(-dict="fuzz/$harness.dict")
    echo "== fuzz_$harness for $seconds s"
    # New inputs go to the work corpus; the committed seeds are only read.
    status=0
    timeout $((seconds + 300)) "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -malloc_limit_mb=512 \
        -print_final_stats=1 -artifact_prefix="$findings/" "${dict[@]}" "$work" "$seeds" >"$log" 2>&1 ||
        status=$?
    grep -E '^#[0-9]+.*(DONE|pulse|NEW|REDUCE)' "$log" | tail -n 1 || true
    grep -E '^stat::number_of_executed_units' "$log" || true
    if [ "$status" -eq 0 ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "fuzz_$harness failed (exit $status); its input is under $findings/:"
        grep -E -A 30 'ERROR|invariant broken|SUMMARY|Test unit written' "$log" | head -n 60 || tail -n 40 "$log"
    fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
