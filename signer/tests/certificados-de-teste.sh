#!/bin/sh
# Makes the certificates the signer's tests use, with the openssl command
# line, into the folder given (made if needed), and prints the root filter
# line of the test root: "<SHA-1 thumbprint>;<serial>;<name>;".
#
#   certificados-de-teste.sh OUT_DIR
#
# A root and an intermediate authority; leaves under the intermediate with
# the otherName entries of ICP-Brasil certificates in their subject
# alternative name (and identifiers that must be ignored); another root with
# a leaf of its own; an expired leaf; PKCS#12 files (modern, legacy, without
# a key). Every PKCS#12 file's password is in senha.txt, but pj.p12's, which
# is in senha-pj.txt (it has accented letters, UTF-8).
set -eu

case ${1:-} in
    -h | --help)
        sed -n '2,/^set -eu/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'
        exit 0
        ;;
    -* | '')
        [ -z "${1:-}" ] || echo "certificados-de-teste: unknown option: $1" >&2
        echo "usage: certificados-de-teste.sh OUT_DIR" >&2
        exit 2
        ;;
esac
out=$1
mkdir -p "$out"
cd "$out"
rm -rf ca-db && mkdir -p ca-db/novos && : > ca-db/index.txt && echo 1000 > ca-db/serial

senha='senha de teste'
senha_pj='ação-123'
printf '%s' "$senha" > senha.txt
printf '%s' "$senha_pj" > senha-pj.txt

chave() { openssl genrsa -out "$1.key" 2048 2>/dev/null; }

cat > extensoes.cnf <<'CNF'
[ autoridade ]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid

[ folha_base ]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature, nonRepudiation, keyEncipherment
extendedKeyUsage = clientAuth, emailProtection
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
certificatePolicies = 2.16.76.1.2.1.999
crlDistributionPoints = URI:http://ac.teste.invalid/lcr/intermediaria.crl

# A person: an identifier the signer does not know before the person's
# entry, a 3.1 entry longer than 127 bytes (its DER length takes two bytes),
# then 3.5, which is read and ignored.
[ pf ]
.include folha_base
subjectAltName = @pf_nomes
[ pf_nomes ]
email.1 = fulano@teste.invalid
otherName.1 = 2.16.76.1.3.6;OCTETSTRING:999999999999999999999999999999
otherName.2 = 2.16.76.1.3.1;OCTETSTRING:0101198011144477735123456789010000000000012345SSPSP0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000
otherName.3 = 2.16.76.1.3.5;OCTETSTRING:123456789012345678900123SAO PAULO SP

# A person whose 3.1 content has exactly 18 characters: not taken.
[ pf18 ]
.include folha_base
subjectAltName = otherName:2.16.76.1.3.1;OCTETSTRING:010119801114447773

# A person whose CPF check digits are wrong.
[ pf_cpf_invalido ]
.include folha_base
subjectAltName = otherName:2.16.76.1.3.1;OCTETSTRING:01011980111444777360000000000000000000000000000000000000000000000

# A company: the person in charge's name (3.2), the CNPJ (3.3), then the
# person in charge (3.4), and an identifier the signer does not know.
[ pj ]
.include folha_base
subjectAltName = @pj_nomes
[ pj_nomes ]
otherName.1 = 2.16.76.1.3.2;UTF8:BELTRANO DE SOUZA
otherName.2 = 2.16.76.1.3.3;PRINTABLESTRING:11222333000181
otherName.3 = 2.16.76.1.3.4;OCTETSTRING:15031970529982247250000000000000000000000000000000000000000000000
otherName.4 = 2.16.76.1.3.8;UTF8:EMPRESA DE TESTE LTDA

# The same with the person in charge before the CNPJ.
[ pj_invertida ]
.include folha_base
subjectAltName = @pj_invertida_nomes
[ pj_invertida_nomes ]
otherName.1 = 2.16.76.1.3.4;OCTETSTRING:15031970529982247250000000000000000000000000000000000000000000000
otherName.2 = 2.16.76.1.3.3;OCTETSTRING:11444777000161

# A company with its CNPJ alone.
[ pj_so_cnpj ]
.include folha_base
subjectAltName = otherName:2.16.76.1.3.3;OCTETSTRING:11222333000181

# A company whose person-in-charge entry is too short to carry a CPF.
[ pj_34_curto ]
.include folha_base
subjectAltName = @pj_34_curto_nomes
[ pj_34_curto_nomes ]
otherName.1 = 2.16.76.1.3.3;OCTETSTRING:11222333000181
otherName.2 = 2.16.76.1.3.4;OCTETSTRING:150319705299

# A company whose CNPJ check digit is wrong.
[ pj_cnpj_invalido ]
.include folha_base
subjectAltName = @pj_cnpj_invalido_nomes
[ pj_cnpj_invalido_nomes ]
otherName.1 = 2.16.76.1.3.3;OCTETSTRING:11222333000182
otherName.2 = 2.16.76.1.3.4;OCTETSTRING:15031970529982247250000000000000000000000000000000000000000000000

# No subject alternative name at all.
[ sem_san ]
.include folha_base
CNF

# .include does not exist in openssl's extension files: expand it here.
awk '
  /^\[ *folha_base *\]/ { base = 1; next }
  base && /^\[/ { base = 0 }
  base && NF && $0 !~ /^#/ { corpo = corpo $0 "\n"; next }
  /^\.include folha_base/ { printf "%s", corpo; next }
  { print }
' extensoes.cnf > extensoes-expandidas.cnf

cat > ca.cnf <<CNF
[ ca ]
default_ca = ca_teste
[ ca_teste ]
dir = $(pwd)/ca-db
database = \$dir/index.txt
new_certs_dir = \$dir/novos
serial = \$dir/serial
default_md = sha256
policy = politica
unique_subject = no
copy_extensions = none
[ politica ]
commonName = supplied
countryName = optional
organizationName = optional
organizationalUnitName = optional
CNF

# The roots: serials chosen so that one has its top bit set (its DER content
# starts with a 00 byte).
chave raiz
openssl req -x509 -new -key raiz.key -sha256 -days 7300 -set_serial 0x1234ABCD \
    -subj "/C=BR/O=Quendaloft Testes/CN=AC Raiz de Teste Quendaloft" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -addext "subjectKeyIdentifier=hash" -out raiz.pem
chave outra-raiz
openssl req -x509 -new -key outra-raiz.key -sha256 -days 7300 -set_serial 0x8899AABB \
    -subj "/C=BR/O=Outra Autoridade/CN=Outra Raiz de Teste" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -out outra-raiz.pem

chave intermediaria
openssl req -new -key intermediaria.key -subj "/C=BR/O=Quendaloft Testes/CN=AC Intermediaria de Teste" |
    openssl x509 -req -CA raiz.pem -CAkey raiz.key -set_serial 0x2001 -days 7000 -sha256 \
        -extfile extensoes-expandidas.cnf -extensions autoridade -out intermediaria.pem 2>/dev/null

# folha NAME SECTION SUBJECT [ISSUER]
folha() {
    chave "$1"
    emissor=${4:-intermediaria}
    serial=$(cat ca-db/serial)
    echo $((serial + 1)) > ca-db/serial
    openssl req -new -key "$1.key" -subj "$3" |
        openssl x509 -req -CA "$emissor.pem" -CAkey "$emissor.key" -set_serial "0x$serial" -days 3650 -sha256 \
            -extfile extensoes-expandidas.cnf -extensions "$2" -out "$1.pem" 2>/dev/null
}

folha pf pf "/C=BR/O=ICP-Brasil/OU=Teste/CN=FULANO DE TAL:11144477735"
folha pf18 pf18 "/C=BR/O=ICP-Brasil/CN=CICRANO CURTO:11144477735"
folha pf-cpf-invalido pf_cpf_invalido "/C=BR/O=ICP-Brasil/CN=FULANO ERRADO:11144477736"
folha pj pj "/C=BR/O=ICP-Brasil/OU=Teste/CN=EMPRESA DE TESTE LTDA:11222333000181"
folha pj-invertida pj_invertida "/C=BR/O=ICP-Brasil/CN=EMPRESA INVERTIDA SA:11444777000161"
folha pj-so-cnpj pj_so_cnpj "/C=BR/O=ICP-Brasil/CN=EMPRESA SEM RESPONSAVEL:11222333000181"
folha pj-34-curto pj_34_curto "/C=BR/O=ICP-Brasil/CN=EMPRESA RESPONSAVEL CURTO:11222333000181"
folha pj-cnpj-invalido pj_cnpj_invalido "/C=BR/O=ICP-Brasil/CN=EMPRESA ERRADA:11222333000182"
folha sem-san sem_san "/C=BR/O=ICP-Brasil/CN=SEM NOME ALTERNATIVO"
folha outra-raiz-folha pf "/C=BR/O=Outra Autoridade/CN=FULANO DE OUTRA RAIZ:11144477735" outra-raiz

# Two leaves signed with older digests, whose algorithm names the viewer's
# table knows.
chave assinado-sha1
openssl req -new -key assinado-sha1.key -subj "/C=BR/O=ICP-Brasil/CN=ASSINADO COM SHA1" |
    openssl x509 -req -CA intermediaria.pem -CAkey intermediaria.key -set_serial 0x3001 -days 3650 -sha1 \
        -extfile extensoes-expandidas.cnf -extensions pf -out assinado-sha1.pem 2>/dev/null
openssl req -new -key assinado-sha1.key -subj "/C=BR/O=ICP-Brasil/CN=ASSINADO COM MD5" |
    openssl x509 -req -CA intermediaria.pem -CAkey intermediaria.key -set_serial 0x3002 -days 3650 -md5 \
        -extfile extensoes-expandidas.cnf -extensions pf -out assinado-md5.pem 2>/dev/null

# The expired leaf needs dates in the past, which only "openssl ca" sets.
chave vencido
openssl req -new -key vencido.key -subj "/C=BR/O=ICP-Brasil/CN=FULANO VENCIDO:11144477735" -out vencido.csr
openssl ca -batch -notext -config ca.cnf -cert intermediaria.pem -keyfile intermediaria.key -in vencido.csr \
    -startdate 20200101000000Z -enddate 20210101000000Z -extfile extensoes-expandidas.cnf -extensions pf \
    -out vencido.pem 2>/dev/null

for nome in pf pf18 pf-cpf-invalido pj-invertida pj-so-cnpj pj-34-curto pj-cnpj-invalido sem-san \
            outra-raiz-folha vencido; do
    cadeia=intermediaria.pem
    [ "$nome" = outra-raiz-folha ] && cadeia=outra-raiz.pem
    openssl pkcs12 -export -inkey "$nome.key" -in "$nome.pem" -certfile "$cadeia" -name "$nome" \
        -passout "pass:$senha" -out "$nome.p12"
done
openssl pkcs12 -export -inkey pj.key -in pj.pem -certfile intermediaria.pem -name pj \
    -passout "pass:$senha_pj" -out pj.p12
openssl pkcs12 -export -legacy -inkey pf.key -in pf.pem -certfile intermediaria.pem -name pf-legado \
    -passout "pass:$senha" -out pf-legado.p12
openssl pkcs12 -export -nokeys -in pf.pem -certfile intermediaria.pem -name pf-sem-chave \
    -passout "pass:$senha" -out pf-sem-chave.p12

# The root filter line: SHA-1 thumbprint in upper-case hex, the serial's DER
# content octets in lower-case hex, the simple display name.
impressao=$(openssl x509 -in raiz.pem -noout -fingerprint -sha1 | sed 's/.*=//; s/://g')
serie=$(openssl x509 -in raiz.pem -noout -serial | sed 's/.*=//' | tr 'A-F' 'a-f')
linha="$impressao;$serie;AC Raiz de Teste Quendaloft;"
printf '%s\n' "$linha" > filtro-raiz.txt
printf '%s\n' "$linha"
