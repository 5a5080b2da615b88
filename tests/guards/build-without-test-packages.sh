#!/usr/bin/env bash
# Configures and builds the program the way the run command does, on a view of the system where
# the test packages are not installed: a private mount namespace lays an overlay on /usr that
# removes every file of the test packages and of the packages only they pull in. It fails the day
# the program's own configure or build needs something of the test package list.
#
# The build goes to an empty folder mounted over the build folder inside the namespace, so that
# every compile has the same paths as the normal build and comes from ccache.
#
# Usage: build-without-test-packages.sh SOURCE_FOLDER BUILD_FOLDER
# Exits 77 (skipped) with the reason when no private mount namespace can be made here.
set -euo pipefail

source_dir="$(cd "$1" && pwd)"
build_dir="$(cd "$2" && pwd)"

skip()
{
    echo "SKIPPED: $* (the build without the test packages is not checked here)"
    exit 77
}

[ "$(id -u)" -eq 0 ] || skip "hiding installed packages needs root for a private mount namespace"
unshare -m true 2>/dev/null || skip "this machine does not allow a private mount namespace (unshare -m)"

# shellcheck source=scripts/packages.sh
source "$source_dir/scripts/packages.sh"

# Installed packages that a package list pulls in, itself included.
installed_closure()
{
    apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts \
        --no-breaks --no-replaces --no-enhances "$@" 2>/dev/null | grep -v '^[ <]' | sort -u
}

work="$(mktemp -d /tmp/kestrola-guard.XXXXXX)"
trap 'rm -rf "$work"' EXIT

# What a fresh machine keeps: the build and run packages and the base system.
dpkg-query -W -f='${Package} ${Priority} ${Essential}\n' \
    | awk '$2 == "required" || $2 == "important" || $3 == "yes" { print $1 }' >"$work/base"
installed_closure "${KESTROLA_BUILD_PACKAGES[@]}" "${KESTROLA_RUN_PACKAGES[@]}" $(cat "$work/base") >"$work/kept"
installed_closure "${KESTROLA_TEST_PACKAGES[@]}" >"$work/test"
comm -23 "$work/test" "$work/kept" >"$work/hidden-packages"

# Their files under /usr, named through the real folder where a package names a path over a
# symbolic link (/lib is /usr/lib).
{ xargs -r dpkg-query -L <"$work/hidden-packages" 2>/dev/null || true; } | python3 -c '
import os, sys
found = set()
for line in sys.stdin:
    path = line.rstrip("\n")
    if not path.startswith("/") or (os.path.isdir(path) and not os.path.islink(path)):
        continue
    if not os.path.lexists(path):
        continue
    real = os.path.join(os.path.realpath(os.path.dirname(path)), os.path.basename(path))
    if real.startswith("/usr/"):
        found.add(real)
sys.stdout.write("".join(path + "\n" for path in sorted(found)))' >"$work/hidden-files"

if [ ! -s "$work/hidden-files" ]; then
    echo "None of the test packages is installed: the build below sees the system as it is."
fi
echo "Hiding $(wc -l <"$work/hidden-packages") packages ($(wc -l <"$work/hidden-files") files): $(tr '\n' ' ' <"$work/hidden-packages")"

mkdir "$work/build"

# Everything below runs in the private mount namespace; the mounts vanish with it.
unshare -m --propagation private env WORK="$work" SOURCE_DIR="$source_dir" BUILD_DIR="$build_dir" bash -s <<'INSIDE'
set -euo pipefail

mkdir "$WORK/layer"
mount -t tmpfs kestrola-guard "$WORK/layer"
mkdir "$WORK/layer/upper" "$WORK/layer/work"
# A whiteout (character device 0:0) in the upper layer removes the file below it.
python3 - "$WORK/hidden-files" "$WORK/layer/upper" <<'PYTHON'
import os, stat, sys
files, upper = sys.argv[1], sys.argv[2]
for line in open(files):
    path = line.rstrip("\n")
    target = upper + path[len("/usr"):]
    os.makedirs(os.path.dirname(target), exist_ok=True)
    os.mknod(target, stat.S_IFCHR | 0o600, os.makedev(0, 0))
PYTHON
mount -t overlay kestrola-guard -o "lowerdir=/usr,upperdir=$WORK/layer/upper,workdir=$WORK/layer/work" /usr \
    || { echo "SKIPPED: no overlay mount on /usr here (the build without the test packages is not checked)"; exit 77; }

# The hiding must work, or this check would pass without checking anything.
while read -r path; do
    if [ -e "$path" ] || [ -L "$path" ]; then
        echo "FAIL: $path is still visible"
        exit 1
    fi
    case "$path" in
        */pkgconfig/*.pc)
            if pkg-config --exists "$(basename "$path" .pc)"; then
                echo "FAIL: pkg-config still finds $(basename "$path" .pc)"
                exit 1
            fi ;;
    esac
done <"$WORK/hidden-files"

mount --bind "$WORK/build" "$BUILD_DIR"
source "$SOURCE_DIR/scripts/packages.sh"
if ! KESTROLA_BUILD_DIR="$BUILD_DIR" kestrola_build >"$WORK/build.log" 2>&1; then
    cat "$WORK/build.log"
    echo "FAIL: the program does not configure or build without the test packages (log above)"
    exit 1
fi
[ -x "$BUILD_DIR/kestrola" ] || { echo "FAIL: the build made no program"; exit 1; }
INSIDE

echo "The program configures and builds without the test packages."
