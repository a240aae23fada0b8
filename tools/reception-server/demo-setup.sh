#!/bin/sh
# Sets up the demo's reception service on this machine: the server's key
# pair, the transmission key file (made by qnd-keyfile), the receipts'
# authentication key, the transmission settings Korvane32.ini that reach
# the server on loopback, and the client's settings Qnd-lft.ini. Then start
# the server with the command it prints, which names the folder and the
# port, so that it works as printed from any shell and any folder.
#
#   tools/reception-server/demo-setup.sh [--new-keys] [--accepted-root FILE] [build/out]
#   quendaloft-demo-setup [--new-keys] [--accepted-root FILE]   (installed: the tools beside it)
#
# Files go to the configuration folder ($QND_WINDIR, else
# $XDG_CONFIG_HOME/quendaloft); the server's private key stays in its
# "recepcao" subfolder, readable by the user only. Keys are made once and
# kept: the receipts the server has issued check only against them, so a
# second run changes nothing. --new-keys replaces them (and Korvane32.ini).
# A folder that holds transmission settings of its own is never written to
# without --new-keys. Qnd-lft.ini is written only where there is none: every
# key the client reads, the code tables' folder QNDLFT beside it.
#
# --accepted-root FILE keeps the root filter line in FILE
# ("<SHA-1 thumbprint>;<serial>;<name>;", as signer/tests/certificados-de-teste.sh
# prints it) in recepcao/raiz-aceita.txt: the server then names that root in
# the version text of its date-time answer, and the signer lists only
# certificates whose chain ends in it. A later FILE replaces it. A FILE that
# cannot be read, or holds no such line, is refused (status 2) before
# anything is written. A set-up that fails takes away what it made.
set -eu

usage() {
    sed -n '2,/^set -eu/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'
}
wrong() {
    echo "demo-setup: $1" >&2
    usage >&2
    exit 2
}

# The root filter line on the first line of FILE into root_line; else false,
# with why in `problem`: a file that cannot be read (with the system's
# reason) is not one that holds no such line.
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

new_keys=
accepted_root=
while [ $# -gt 0 ]; do
    case $1 in
        --new-keys) new_keys=1; shift ;;
        --accepted-root)
            [ $# -ge 2 ] && [ -n "$2" ] || wrong "--accepted-root needs a file"
            accepted_root=$2; shift 2 ;;
        -h | --help) usage; exit 0 ;;
        -*) wrong "unknown option: $1" ;;
        *) break ;;
    esac
done
[ $# -le 1 ] || wrong "one folder of built programs at most"
# Installed, the tools lie beside this script under their installed names;
# in the build they lie in its out/ folder under their build names (by
# default the checkout's build/out, wherever the set-up is run from).
here=$(CDPATH= cd -- "$(dirname -- "$0")" && pwd)
out=
if [ $# -eq 0 ] && [ -x "$here/quendaloft-keyfile" ]; then
    keyfile=$here/quendaloft-keyfile
    server=$here/quendaloft-reception-server
    client=$here/quendaloft
    help_pages=$here/../share/quendaloft/quendaloft.ajuda
else
    out=${1:-$here/../../build/out}
    if [ -d "$out" ]; then out=$(CDPATH= cd -- "$out" && pwd); fi
    keyfile=$out/qnd-keyfile
    server=$out/reception-server
    client=$out/quendaloft
    help_pages=$out/quendaloft.ajuda
fi
config=${QND_WINDIR:-${XDG_CONFIG_HOME:-$HOME/.config}/quendaloft}
server_dir=$config/recepcao
root_file=$server_dir/raiz-aceita.txt
umask 077

# The root filter line of --accepted-root, read before anything is written.
root_line=
if [ -n "$accepted_root" ]; then
    read_root_line "$accepted_root" || wrong "--accepted-root: $problem"
fi

if [ ! -x "$keyfile" ] || [ ! -x "$server" ]; then
    echo "build first: $keyfile and $server are needed" >&2
    exit 1
fi

# What a set-up that fails made goes again: its files under their working
# names, the password file, and the outermost folder it made.
made=
if [ ! -e "$server_dir" ]; then
    made=$server_dir
    while [ ! -e "$(dirname -- "$made")" ]; do made=$(dirname -- "$made"); done
fi
undo() {
    [ $? -ne 0 ] || return 0
    rm -f -- "$server_dir/servidor.pem.new" "$server_dir/senha" "$config/Korvane32.ini.new" \
        "$config/Qnd-lft.ini.new" "$root_file.new"
    [ -z "$made" ] || rm -rf -- "$made"
}
trap undo EXIT

# A path as it reads from any folder, its folder resolved when it exists.
absolute() {
    if folder=$(CDPATH= cd -- "$(dirname -- "$1")" 2>/dev/null && pwd); then
        printf '%s/%s\n' "${folder%/}" "$(basename -- "$1")"
    else
        case $1 in
            /*) printf '%s\n' "$1" ;;
            *) printf '%s/%s\n' "$(pwd)" "$1" ;;
        esac
    fi
}
# A word every shell (sh, bash, zsh, fish, csh) reads back as it is.
quoted() {
    printf "'%s'" "$(printf '%s' "$1" | sed "s/'/'\\\\''/g")"
}
# Porta of [Recepcao] in Korvane32.ini: the port the transmission reaches.
port_of_settings() {
    awk '/^\[/ { inside = tolower($0) ~ /^\[recepcao\]/; next }
        inside && tolower($0) ~ /^[ \t]*porta[ \t]*=/ { sub(/^[^=]*=[ \t]*/, ""); sub(/[ \t\r]*$/, ""); print; exit }' \
        "$config/Korvane32.ini"
}

# The server needs the configuration folder for the receipts' key, and the
# port the transmission settings name.
start_command() {
    port=$(port_of_settings)
    [ -n "$port" ] || port=3456
    dir=$(absolute "$server_dir")
    version=
    if [ -f "$root_file" ]; then
        version=" --version-text $(quoted "0;0;$(cat "$root_file")")"
    fi
    echo "start it with:"
    echo "  env QND_WINDIR=$(quoted "$(absolute "$config")") $(quoted "$(absolute "$server")")" \
        "--server-key $(quoted "$dir/servidor.pem") --keyfile-public $(quoted "$dir/kvt-public.pem")" \
        "--store $(quoted "$dir/recebidos") --port $port$version"
}

# The accepted root, kept beside the server's keys for every later start.
keep_accepted_root() {
    [ -n "$root_line" ] || return 0
    mkdir -p "$server_dir"
    printf '%s\n' "$root_line" > "$root_file.new"
    mv "$root_file.new" "$root_file"
    echo "the server names the accepted certificate root: $(printf '%s' "$root_line" | cut -d ';' -f 3)"
}

# The client's settings, where there are none: every key its start-up reads,
# so that it writes nothing over them.
client_settings() {
    [ -e "$config/Qnd-lft.ini" ] && return 0
    tables=$(absolute "$config")/QNDLFT
    mkdir -p "$tables"
    {
        printf '[Qnd-lft]\r\n'
        printf 'Help=%s\r\n' "$(absolute "$help_pages")"
        printf 'Programa=%s\r\n' "$(absolute "$client")"
        printf 'Versao=200802\r\nDrive= \r\nDiretorio= \r\n'
        printf 'Path=%s\r\n' "$tables"
        printf 'ModuloPAR=1\r\nOrigem=A\r\nCodOrigem=\r\n'
    } > "$config/Qnd-lft.ini.new"
    mv "$config/Qnd-lft.ini.new" "$config/Qnd-lft.ini"
}

made_here() {
    [ -f "$server_dir/servidor.pem" ] && [ -f "$server_dir/kvt-public.pem" ] && [ -f "$config/kvt.dat" ] &&
        [ -f "$config/Korvane32.ini" ]
}

if [ -z "$new_keys" ]; then
    if made_here; then
        # A key file replaced without its public half (a run stopped between
        # the two) is put right: the server checks sessions against this file.
        "$keyfile" --public-of "$config/kvt.dat" --public-out "$server_dir/kvt-public.pem"
        client_settings
        keep_accepted_root
        echo "reception service already set up in $config (keys kept)"
        start_command
        exit 0
    fi
    for f in "$config/Korvane32.ini" "$config/kvt.dat" "$server_dir/servidor.pem" "$server_dir/kvt-public.pem"; do
        if [ -e "$f" ]; then
            echo "$f is there already and is not replaced: set QND_WINDIR to another folder," >&2
            echo "or run with --new-keys to replace the keys (receipts already issued will no longer check)" >&2
            exit 1
        fi
    done
fi

mkdir -p "$config" "$server_dir"

openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -pkeyopt rsa_keygen_pubexp:65537 \
    -out "$server_dir/servidor.pem.new" 2>/dev/null
modulus=$(openssl rsa -in "$server_dir/servidor.pem.new" -noout -modulus | sed 's/^Modulus=//')

password_file=$server_dir/senha
# A password of this set-up's own: it only ever lives in the settings the
# transmission reads it from.
openssl rand -hex 6 > "$password_file"
"$keyfile" --out "$config/kvt.dat" --password-file "$password_file" \
    --public-out "$server_dir/kvt-public.pem" --force
receipt_key=$(openssl rand -hex 32)

{
    printf '[Recepcao]\r\n'
    for i in 0 1 2 3 4 5 6 7 8 9; do printf 'Servidor%s=127.0.0.1\r\n' "$i"; done
    printf 'ServidorGrande=127.0.0.1\r\nServidorFixo=127.0.0.1\r\n'
    printf 'Consulta1=127.0.0.1\r\nConsulta2=127.0.0.1\r\nConsulta3=127.0.0.1\r\n'
    printf 'Porta=3456\r\nServidorWeb=127.0.0.1\r\n'
    printf 'ModuloPublico=%s\r\n' "$modulus"
    printf 'ArquivoChave=%s\r\n' "$config/kvt.dat"
    printf 'SenhaChave=%s\r\n' "$(cat "$password_file")"
    printf 'ChaveRecibo=%s\r\n' "$receipt_key"
} > "$config/Korvane32.ini.new"
rm -f "$password_file"
# The server's key and the settings that name its modulus take their places last.
mv "$server_dir/servidor.pem.new" "$server_dir/servidor.pem"
mv "$config/Korvane32.ini.new" "$config/Korvane32.ini"

client_settings
keep_accepted_root

# The code tables the older validators read, into the installation's data
# folder; an installed system's validators find the tables it ships.
if [ -n "$out" ]; then
    "$here/../../validators/legacy/plvt/tabelas/instalar-tabelas.sh" "$out"
fi

echo "reception service set up in $config"
start_command
