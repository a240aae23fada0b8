#!/bin/sh
# Builds the Debian package: a release build of its own with Debian's
# hardening flags (as a Debian package build gets them from dpkg-buildflags),
# and only what the package installs: no test, test helper, fuzz target or
# benchmark is compiled (-DQND_TESTS=OFF). It checks on the way that the
# target `demo`, which the README's first command builds, makes everything
# the package installs.
#
#   distribution/build-package.sh [BUILD_DIR]
#
# BUILD_DIR defaults to build-deb; the package is BUILD_DIR/quendaloft_<version>_<arch>.deb.
# The first configure of a build folder reads the flags; an existing folder
# keeps the ones it was made with.
set -eu

case ${1:-} in
    --help)
        sed -n '2,/^set -eu/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'
        exit 0
        ;;
    -*)
        echo "build-package: unknown option: $1" >&2
        echo "usage: build-package.sh [BUILD_DIR]" >&2
        exit 2
        ;;
esac
[ $# -le 1 ] || { echo "usage: build-package.sh [BUILD_DIR]" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-deb}

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQND_TESTS=OFF
# The README's first command builds the target `demo` alone: whatever the
# package installs must come from it, so it is installed from that target
# alone, into a folder of the build, before anything else is built.
cmake --build "$build" --target demo
rm -rf "$build/demo-installed"
cmake --install "$build" --prefix "$build/demo-installed" > /dev/null ||
    { echo "build-package: the target demo leaves out what the package installs (above)" >&2; exit 1; }
rm -rf "$build/demo-installed"
cmake --build "$build" --target package
