#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the format check, the
# native build under an X server, the Debian package (built, installed, run and purged), the
# Windows cross-build under Wine, the sanitizer builds and a short fuzz run. With --quick, only
# the format check and the native build and tests, for the inner loop (about 5 minutes on two
# cores from a fresh clone, 2 of them the tests).
#   scripts/test.sh [--quick]
set -euo pipefail
cd "$(dirname "$0")/.."

quick=false
case "${1:-}" in
    "") ;;
    --quick) quick=true ;;
    *)
        echo "usage: scripts/test.sh [--quick]" >&2
        exit 2
        ;;
esac

VELMORA_DEPS=test scripts/install_deps.sh
source scripts/test_jobs.sh

echo "== format"
scripts/format.sh --check

echo "== native build and tests"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
scripts/with_xvfb.sh ctest --test-dir build --output-on-failure --timeout 300 -j"$test_jobs"
if $quick; then
    echo "== the native tests passed (quick run: no Windows, sanitizer or fuzz runs)"
    exit 0
fi

echo "== Debian package: build, lintian, install, the installed programs, purge"
scripts/package_test.sh

echo "== Windows: cross-build with MinGW-w64, tests under Wine"
scripts/windows/cross_test.sh

echo "== AddressSanitizer, UBSan and ThreadSanitizer"
scripts/sanitizers.sh

echo "== fuzzing, ${VELMORA_FUZZ_SECONDS:-60} s per target"
scripts/fuzz.sh "${VELMORA_FUZZ_SECONDS:-60}"

echo "== every test passed"
