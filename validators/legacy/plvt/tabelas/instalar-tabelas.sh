#!/bin/sh
# Puts the code tables the installation ships (PLVT99.DAT, Plvt97.Dat,
# Plvt96.Dat, made by the build into <build/out>/tabelas) into the data folder
# the validators read: key Path of [Qnd-lft] in Qnd-lft.ini, else QNDLFT in
# the configuration folder ($QND_WINDIR, else $XDG_CONFIG_HOME/quendaloft).
#
#   validators/legacy/plvt/tabelas/instalar-tabelas.sh [build/out]
set -eu

case ${1:-} in
    -h | --help)
        sed -n '2,/^set -eu/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'
        exit 0
        ;;
    -*)
        echo "instalar-tabelas: unknown option: $1" >&2
        echo "usage: $0 [build/out]" >&2
        exit 2
        ;;
esac
[ $# -le 1 ] || { echo "usage: $0 [build/out]" >&2; exit 2; }
out=${1:-build/out}
config=${QND_WINDIR:-${XDG_CONFIG_HOME:-$HOME/.config}/quendaloft}
data=
if [ -f "$config/Qnd-lft.ini" ]; then
    data=$(awk 'BEGIN { IGNORECASE = 1 }
        /^\[/ { dentro = tolower($0) ~ /^\[qnd-lft\]/; next }
        dentro && tolower($0) ~ /^[ \t]*path[ \t]*=/ { sub(/^[^=]*=[ \t]*/, ""); sub(/[ \t\r]*$/, ""); print; exit }' \
        "$config/Qnd-lft.ini")
fi
[ -n "$data" ] || data=$config/QNDLFT

for table in PLVT99.DAT Plvt97.Dat Plvt96.Dat; do
    if [ ! -f "$out/tabelas/$table" ]; then
        echo "build first: $out/tabelas/$table is needed" >&2
        exit 1
    fi
done
mkdir -p "$data"
for table in PLVT99.DAT Plvt97.Dat Plvt96.Dat; do
    cp "$out/tabelas/$table" "$data/$table.tmp" && mv "$data/$table.tmp" "$data/$table"
done
echo "code tables installed in $data"
