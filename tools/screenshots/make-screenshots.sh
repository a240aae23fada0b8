#!/bin/sh
# Makes the documentation's pictures of the client again: its welcome and
# transmission pages, the file chooser, the print dialog (also with its
# options shown) and the password prompt, as a user of a Portuguese desktop
# sees them, Qt's own texts in Portuguese. The client runs on Qt's offscreen
# platform, with settings of its own in a temporary folder, so no desktop is
# needed and the user's own settings are never touched.
#
#   tools/screenshots/make-screenshots.sh [--out DIR] [build/out]
#
# DIR defaults to docs/screenshots of the repository; build/out is where the
# build put qnd-screenshots and the client's help pages.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=$root/docs/screenshots
build=$root/build/out

usage() {
    sed -n '2,/^set -eu/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'
}

while [ $# -gt 0 ]; do
    case $1 in
        --out)
            [ $# -ge 2 ] && [ -n "$2" ] || { echo "make-screenshots: --out needs a folder" >&2; exit 2; }
            out=$2; shift 2 ;;
        -h | --help) usage; exit 0 ;;
        -*) echo "make-screenshots: unknown option: $1" >&2; usage >&2; exit 2 ;;
        *) build=$1; shift ;;
    esac
done

program=$build/qnd-screenshots
[ -x "$program" ] || { echo "make-screenshots: $program is missing; build first" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/quendaloft-capturas.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/config" "$work/data" "$work/run" "$out"
chmod 700 "$work/run"

# A Portuguese desktop; the client's folders are the run's own.
env -u DISPLAY -u WAYLAND_DISPLAY \
    QT_QPA_PLATFORM=offscreen LANG=pt_BR.UTF-8 LANGUAGE=pt_BR \
    QND_WINDIR="$work/config" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
    XDG_RUNTIME_DIR="$work/run" HOME="$work" \
    "$program" "$out" "$work/declaracoes"
