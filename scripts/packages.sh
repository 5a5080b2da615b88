# Debian 12 packages the panel needs: to build it, to run it, and to test it.
# shellcheck shell=bash
KESTROLA_BUILD_PACKAGES=(
    cmake ninja-build g++ pkg-config ccache
    juce-modules-source patch
    libfreetype-dev libfontconfig1-dev libpng-dev libjpeg-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev
    libasound2-dev libudev-dev libsystemd-dev libusb-1.0-0-dev libpipewire-0.3-dev libpulse-dev
)
KESTROLA_RUN_PACKAGES=(
    xvfb xauth openbox x11-utils xdotool imagemagick python3
    fonts-dejavu-core fonts-urw-base35
)
KESTROLA_TEST_PACKAGES=(
    libgtest-dev libgmock-dev libbenchmark-dev
    alsa-utils umockdev libumockdev-dev python3-dbusmock dbus pipewire pipewire-bin pulseaudio pulseaudio-utils
    dpkg-dev desktop-file-utils lintian appstream bash-completion
    clang-14 libclang-rt-14-dev
    libxdamage-dev libxtst-dev xsettingsd
    # tests/kernel-bed: Debian's kernel under QEMU, with udev, USB/IP and a static busybox for its
    # initramfs; xclip reads the troubleshooting report the panel copies.
    qemu-system-x86 busybox-static cpio kmod udev usbip acl xclip
)
# Only for bench/process/meter_bench.sh, which installs them: the desktop's volume control, whose
# meters the panel's are measured against, and PipeWire's PulseAudio server, through which it
# reaches PipeWire.
KESTROLA_BENCH_PACKAGES=(
    pavucontrol pipewire-pulse
)

# Only for the whole-process benches of bench/process/, which install them: Xorg with its virtual
# video driver, a display that reports its refresh rate and desktop scale as a monitor's does
# (see e2e_start_dummy_server in tests/e2e/lib.sh).
KESTROLA_BENCH_DISPLAY_PACKAGES=(
    xserver-xorg-core xserver-xorg-video-dummy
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

# True when the build folder's last configure completed and its cache holds the given settings
# (-DNAME=VALUE). The mark is removed before every configure and written only once it succeeded,
# so a configure that failed or was interrupted is done again.
kestrola_configured()
{
    local build="$1"
    shift
    [ -f "$build/kestrola-configured" ] && [ -f "$build/build.ninja" ] || return 1
    local setting name value
    for setting in "$@"; do
        name="${setting#-D}"
        name="${name%%=*}"
        value="${setting#*=}"
        [ "$(grep -E "^${name}(:[A-Z]+)?=" "$build/CMakeCache.txt" | cut -d= -f2-)" = "$value" ] || return 1
    done
}

# Prints ctest's options for running the tests in parallel on this machine: a job for each
# processor this process may run on, and no new test started while the machine's load is above
# that, so that a machine busy with other work (or one of two cores) is not given more tests at
# once than it can run within their limits.
kestrola_ctest_parallel()
{
    local jobs
    jobs="$(nproc)"
    echo "-j $jobs --test-load $jobs"
}

# Configures the project in build/ (KESTROLA_BUILD_DIR if set) when needed, with the given cache
# settings (-DNAME=VALUE), and builds it.
kestrola_build()
{
    local top build
    top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
    build="${KESTROLA_BUILD_DIR:-$top/build}"
    export CCACHE_BASEDIR="$top"
    # Debug info would otherwise tie every cache entry to one folder, so fresh clones and
    # worktrees would rebuild JUCE from cold.
    export CCACHE_NOHASHDIR=true
    if ! kestrola_configured "$build" "$@"; then
        rm -f "$build/kestrola-configured"
        cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null || return 1
        touch "$build/kestrola-configured"
    fi
    cmake --build "$build" -j "$(nproc)"
}
