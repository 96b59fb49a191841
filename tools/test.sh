#!/usr/bin/env bash
# Installs what is needed, builds into build/ and runs the test suite, except the tests labelled
# "slow" (seconds each; run them with: ctest --test-dir build -L slow).
# VANTOREL_SANITIZE=ON builds into build-sanitize/ with AddressSanitizer and UBSan instead.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
sanitize=${VANTOREL_SANITIZE:-OFF}
dir=build
[ "$sanitize" = ON ] && dir=build-sanitize
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTOREL_SANITIZE="$sanitize"
cmake --build "$dir" -j"$(nproc)"
# The benchmarks are built on request only; build them here so that none falls behind the code.
[ "$sanitize" = ON ] || cmake --build "$dir" -j"$(nproc)" --target benchmarks
ctest --test-dir "$dir" --output-on-failure -j"$(nproc)" -LE slow
