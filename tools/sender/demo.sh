#!/bin/sh
# The demo: the reception service on loopback with its keys, a sample
# declaration sent to it as a declaration-producing program sends one, and
# the receipt that came back. Everything the demo keeps lives in one folder:
#
#   <folder>/config          its configuration folder (QND_WINDIR): Qnd-lft.ini,
#                            Korvane32.ini, the transmission key file kvt.dat and,
#                            in recepcao/, the server's key pair and its store
#   <folder>/dados           its data folder (XDG_DATA_HOME): the client's work
#                            folder and the certificate store
#   <folder>/declaracoes/N   the sample of run N and its receipt
#   <folder>/trabalho        the sender's current folder, where the sealed file
#                            lies while it is sent
#   <folder>/servidor.log    the server's log of every session
#
# The folder is $QND_DEMO_DIR, else $XDG_DATA_HOME/quendaloft-demo
# (~/.local/share/quendaloft-demo). Keys are made on the first run and kept,
# since the receipts already issued check only against them; --new-keys
# replaces them. On a desktop the declaration goes through the client (send it
# with "Enviar"), elsewhere through the core's send pipeline. --sign signs it
# through the send pipeline first (a desktop and a certificate in the demo's
# store are needed); --accepted-root FILE names the root filter line the
# server then gives as the accepted certificate root, kept for later runs.
# --serve sends nothing: it writes a sample, keeps the server running for the
# client started by hand (the command to start it is printed) and stops it on
# Ctrl+C or SIGTERM. A command line the demo cannot carry out is refused
# (status 2) before anything is made or started, an --accepted-root file
# that cannot be read or holds no root line among them; a set-up that fails
# takes away the folders this run made.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
# Installed, the programs lie beside this script under their installed names;
# in a checkout they lie in the build's out/ folder.
installed=
[ ! -x "$here/quendaloft-sender" ] || installed=1
folder=${QND_DEMO_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/quendaloft-demo}
out=$here/../../build/out
type=1800
mode=
sign=
accepted_root=
new_keys=

usage() {
    if [ -n "$installed" ]; then
        echo "usage: $(basename "$0") [--folder DIR] [--type 1800|61|1716|1111]"
        echo "           [--direct | --client | --serve] [--sign]"
        echo "           [--accepted-root FILE] [--new-keys]"
    else
        echo "usage: tools/sender/demo.sh [--folder DIR] [--type 1800|61|1716|1111]"
        echo "           [--direct | --client | --serve] [--sign]"
        echo "           [--accepted-root FILE] [--new-keys] [--out DIR]"
    fi
    echo
    sed -n '2,/^set -eu/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'
    [ -n "$installed" ] ||
        printf '\n--out names the folder of the built programs (default: build/out of this checkout).\n'
}

wrong() {
    echo "demo: $1" >&2
    usage >&2
    exit 2
}
# A word every shell reads back as it is.
quoted() {
    printf "'%s'" "$(printf '%s' "$1" | sed "s/'/'\\\\''/g")"
}
# An option that takes a value must have one.
value() {
    if [ $# -lt 2 ] || [ -z "$2" ]; then wrong "$1 needs a value"; fi
}
# The root filter line on the first line of FILE ("<SHA-1 thumbprint>;<serial>;<name>;")
# into root_line; else false, with why in `problem`: a file that cannot be
# read (with the system's reason) is not one that holds no such line.
read_root_line() {
    problem=
    if [ -e "$1" ] && [ ! -f "$1" ] && [ ! -d "$1" ]; then
        problem="cannot read $1: not a regular file"
    elif ! said=$(LC_ALL=C head -c 1 -- "$1" 2>&1 > /dev/null) || [ -n "$said" ]; then
        problem="cannot read $1: ${said##*: }"
    else
        root_line=$(head -c 4096 -- "$1" | sed -n '1{s/\r$//;p;}')
        printf '%s\n' "$root_line" | grep -Eq '^[0-9A-Fa-f]+;[0-9A-Fa-f]+;[^;[:cntrl:]]+;$' ||
            problem="$1 holds no root filter line (<SHA-1 thumbprint>;<serial>;<name>;)"
    fi
    [ -z "$problem" ]
}

while [ $# -gt 0 ]; do
    case $1 in
        --folder) value "$@"; folder=$2; shift 2 ;;
        --type) value "$@"; type=$2; shift 2 ;;
        --direct | --client | --serve)
            [ -z "$mode" ] || [ "$mode" = "$1" ] || wrong "$mode and $1 exclude each other"
            mode=$1; shift ;;
        --sign) sign=--sign; shift ;;
        --accepted-root) value "$@"; accepted_root=$2; shift 2 ;;
        --new-keys) new_keys=--new-keys; shift ;;
        --out)
            [ -z "$installed" ] || wrong "unknown option: $1 (the installed demo runs the installed programs)"
            value "$@"; out=$2; shift 2 ;;
        -h | --help) usage; exit 0 ;;
        *) wrong "unknown option: $1" ;;
    esac
done

# What the sender would refuse only once the keys were made, the server
# started and the port written: refused here, before any of it.
case $type in
    1800 | 61 | 1716 | 1111) ;;
    *) wrong "no sample of type $type (1800, 61, 1716 or 1111)" ;;
esac
if [ -n "$sign" ] && [ "$mode" = --serve ]; then
    wrong "--serve sends nothing to sign: tick the client's signing box there"
fi
if [ -n "$sign" ] && [ "$mode" = --client ]; then
    wrong "--sign cannot reach the client: tick \"Assinar a declaração digitalmente\" there before \"Enviar\", or sign without --client"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    [ "$mode" != --client ] || wrong "--client needs a desktop (DISPLAY or WAYLAND_DISPLAY)"
    [ -z "$sign" ] || wrong "--sign needs a desktop (DISPLAY or WAYLAND_DISPLAY): the signer asks for the certificate in a window"
fi
# The root file is named from the folder the demo was started in.
if [ -n "$accepted_root" ]; then
    read_root_line "$accepted_root" || wrong "--accepted-root: $problem"
    case $accepted_root in
        /*) ;;
        *) accepted_root=$(pwd)/$accepted_root ;;
    esac
fi

# The programs: installed beside this script under their installed names, or
# in the build's out/ folder.
if [ -x "$here/quendaloft-sender" ]; then
    sender=$here/quendaloft-sender
    server=$here/quendaloft-reception-server
    client=$here/quendaloft
    setup_script=$here/quendaloft-demo-setup
    out=
else
    out=$(cd "$out" && pwd)
    sender=$out/qnd-sender
    server=$out/reception-server
    client=$out/quendaloft
    setup_script=$here/../reception-server/demo-setup.sh
fi
setup() {
    if [ -n "$accepted_root" ]; then
        set -- --accepted-root "$accepted_root"
    else
        set --
    fi
    [ -z "$new_keys" ] || set -- "$@" --new-keys
    [ -z "$out" ] || set -- "$@" "$out"
    "$setup_script" "$@"
}
for p in "$sender" "$server"; do
    [ -x "$p" ] || { echo "demo: $p is missing; build first" >&2; exit 1; }
done

umask 077
# What this run makes before its server starts goes again if the set-up
# fails: the outermost folder it made, else its empty subfolders.
made=
if [ ! -e "$folder" ]; then
    made=$folder
    while [ ! -e "$(dirname -- "$made")" ]; do made=$(dirname -- "$made"); done
fi
made_subfolders=
for sub in config dados declaracoes; do
    [ -e "$folder/$sub" ] || made_subfolders="$made_subfolders $sub"
done
undo_folders() {
    [ $? -ne 0 ] || return 0
    if [ -n "$made" ]; then
        rm -rf -- "$made"
    else
        for sub in $made_subfolders; do rmdir -- "$folder/$sub" 2> /dev/null || true; done
    fi
}
trap undo_folders EXIT
mkdir -p "$folder/config" "$folder/dados" "$folder/declaracoes"
folder=$(cd "$folder" && pwd)
export QND_WINDIR="$folder/config"
export XDG_DATA_HOME="$folder/dados"
echo "== the demo's folder: $folder"

# Keys, transmission and client settings and the shipped code tables: made
# on the first run, kept after. The set-up ends with how to start the server
# by hand, which the demo does itself.
said=$(setup)
trap - EXIT
printf '%s\n' "$said" | sed '/^start it with:/,$d'

# The reception server on a free loopback port, stopped whatever happens next;
# it names the accepted certificate root the set-up keeps, if any.
server_out=$folder/servidor.porta
: > "$server_out"
root_file=$QND_WINDIR/recepcao/raiz-aceita.txt
if [ -f "$root_file" ]; then
    set -- --version-text "0;0;$(cat "$root_file")"
else
    set --
fi
"$server" --server-key "$QND_WINDIR/recepcao/servidor.pem" --keyfile-public "$QND_WINDIR/recepcao/kvt-public.pem" \
    --store "$QND_WINDIR/recepcao/recebidos" --port 0 "$@" > "$server_out" 2>> "$folder/servidor.log" &
server_pid=$!
stop_server() {
    if [ -n "$server_pid" ]; then
        kill "$server_pid" 2> /dev/null || true
        wait "$server_pid" 2> /dev/null || true
        server_pid=
        rm -f "$server_out"
        echo "== reception server stopped"
    fi
}
trap stop_server EXIT
trap 'exit 130' INT TERM

# The port as soon as the server says it (some 10 to 20 ms after its start,
# where a pause of 100 ms between looks cost most of a tenth): looked for
# every 10 ms, for 30 s at most.
port=
tries=0
while [ -z "$port" ]; do
    port=$(sed -n 's/^listening on port \([0-9][0-9]*\)$/\1/p' "$server_out")
    [ -n "$port" ] && break
    if ! kill -0 "$server_pid" 2> /dev/null || [ "$tries" -ge 3000 ]; then
        echo "demo: the reception server did not start; see $folder/servidor.log" >&2
        exit 1
    fi
    tries=$((tries + 1))
    sleep 0.01
done
echo "== reception server listening on 127.0.0.1:$port (log: $folder/servidor.log)"

# A folder of its own for this run's declaration and its receipt.
n=1
while [ -e "$folder/declaracoes/$n" ]; do n=$((n + 1)); done
run=$folder/declaracoes/$n

# The client started by hand: a sample for it to send, and the server kept
# until the user stops it. The client's command works as printed from any
# shell and folder.
if [ "$mode" = --serve ]; then
    "$sender" --type "$type" --folder "$run" --port "$port" --write-only
    echo "== start the client with the demo's settings (in another terminal):"
    echo "   env QND_WINDIR=$(quoted "$QND_WINDIR") XDG_DATA_HOME=$(quoted "$XDG_DATA_HOME") $(quoted "$client")"
    echo "== choose the sample on the client's transmission page and send it; Ctrl+C stops the server"
    trap 'stop_server; exit 0' INT TERM
    status=0
    wait "$server_pid" || status=$?
    server_pid=
    rm -f "$server_out"
    echo "== reception server ended (status $status)"
    exit "$status"
fi

# The pipeline seals into the caller's current folder: one of the demo's own.
mkdir -p "$folder/trabalho"
cd "$folder/trabalho"
status=0
"$sender" --type "$type" --folder "$run" --port "$port" $mode $sign || status=$?
stop_server
if [ "$status" -eq 0 ]; then
    echo "== delivered: the receipt is in $run"
else
    echo "== not delivered (status $status)"
fi
exit "$status"
