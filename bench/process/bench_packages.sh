# The benches' own packages (pavucontrol, Xorg's virtual display): installed for a bench's run and
# removed afterwards when the run installed them, since the panel's menu starts pavucontrol as the
# sound settings program when it is there, which the end-to-end tests do not expect.
# shellcheck shell=bash
# shellcheck source=scripts/packages.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/packages.sh"

bench_installed_here=()

bench_install_packages()
{
    local package
    for package in "${KESTROLA_BENCH_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || bench_installed_here+=("$package")
    done
    kestrola_install_packages "${KESTROLA_BENCH_PACKAGES[@]}" "${KESTROLA_BENCH_DISPLAY_PACKAGES[@]}"
}

remove_bench_packages()
{
    [ ${#bench_installed_here[@]} -eq 0 ] && return 0
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq "${bench_installed_here[@]}" >/dev/null 2>&1 || true
}
