#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the native build under an
# X server, the Windows cross-build under Wine, the sanitizer builds and a short fuzz run.
# Takes about 15–20 minutes on two cores from clean build folders.
set -euo pipefail
cd "$(dirname "$0")/.."

VELMORA_DEPS=test scripts/install_deps.sh

echo "== native build and tests"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
scripts/with_xvfb.sh ctest --test-dir build --output-on-failure --timeout 300

echo "== Windows: cross-build with MinGW-w64, tests under Wine"
scripts/windows/cross_test.sh

echo "== AddressSanitizer, UBSan and ThreadSanitizer"
scripts/sanitizers.sh

echo "== fuzzing, ${VELMORA_FUZZ_SECONDS:-60} s per target"
scripts/fuzz.sh "${VELMORA_FUZZ_SECONDS:-60}"

echo "== every test passed"
