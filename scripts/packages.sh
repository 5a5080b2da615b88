# Debian 12 packages the panel needs: to build it, to run it, and to test it.
# shellcheck shell=bash
KESTROLA_BUILD_PACKAGES=(
    cmake ninja-build g++ pkg-config ccache
    juce-modules-source
    libfreetype-dev libfontconfig1-dev libpng-dev libjpeg-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev
    libasound2-dev libudev-dev libsystemd-dev libusb-1.0-0-dev libpipewire-0.3-dev
)
KESTROLA_RUN_PACKAGES=(
    xvfb xauth openbox x11-utils xdotool imagemagick python3
)
KESTROLA_TEST_PACKAGES=(
    libgtest-dev libgmock-dev libbenchmark-dev
    alsa-utils umockdev libumockdev-dev python3-dbusmock dbus pipewire pipewire-bin
    dpkg-dev desktop-file-utils
)

# Installs whatever of the given packages is missing; silent when everything is already there.
kestrola_install_packages()
{
    local missing=()
    local package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# Configures (once) and builds the project in build/.
kestrola_build()
{
    local top
    top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
    export CCACHE_BASEDIR="$top"
    if [ ! -f "$top/build/CMakeCache.txt" ]; then
        cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    fi
    cmake --build "$top/build" -j "$(nproc)"
}
