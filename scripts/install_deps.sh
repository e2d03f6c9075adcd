#!/usr/bin/env bash
# Installs, with apt-get, whatever the build and the tests need and this machine lacks; or,
# given package names, those of them that are missing.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config clang-format
    qtbase5-dev nlohmann-json3-dev libgtest-dev
    libxcb1-dev libxcb-xtest0-dev libxcb-xkb-dev libxcb-keysyms1-dev libxcb-xinput-dev
    xvfb xdotool x11-utils x11-xserver-utils
    librtmidi-dev jackd2
)
if [[ "${VELMORA_DEPS:-}" == test ]]; then
    packages+=(clang libclang-rt-14-dev python3-mido)
fi
# The Debian package's build and checks (scripts/package_test.sh).
if [[ "${VELMORA_DEPS:-}" == package ]]; then
    packages+=(debhelper dpkg-dev fakeroot lintian appstream desktop-file-utils
        libjack-jackd2-dev libasound2-dev pkexec polkitd dbus)
fi
if (($# > 0)); then
    packages=("$@")
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
if ((${#missing[@]} > 0)); then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    # jackd2 asks whether to allow realtime scheduling; the answer is preseeded so that no
    # prompt can wait for a terminal (the tests run the JACK server as an ordinary process).
    echo "jackd2 jackd/tweak_rt_limits boolean false" | debconf-set-selections
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
