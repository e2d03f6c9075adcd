#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test under an X server.
set -euo pipefail
cd "$(dirname "$0")/.."

VELMORA_DEPS=test scripts/install_deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
scripts/with_xvfb.sh ctest --test-dir build --output-on-failure --timeout 300
