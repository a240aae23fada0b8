/*
 * Parses paths written with a drive label ("C:/...") or a leading slash into Caminho and maps them
 * to local paths through a VolumeTable. It also classifies the volume behind a path as a Unidade.
 * From that classification it derives usable free space, checks whether a folder can be written
 * with a probe file, creates missing destination folders and builds "-Vnn" volume file names. A
 * Caminho keeps its label (possibly empty), the rest without a leading slash, and the full text,
 * which is rebuilt from the first two on every change.
 */
#include "packaging/compressor/caminhos.hpp"

#include "packaging/compressor/estado.hpp"
#include "packaging/compressor/textos.hpp"
#include "platform/leftovers.hpp"
#include "platform/paths.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace qnd::compressor {

namespace fs = std::filesystem;

namespace {

// Bytes held back from the free space of the A: and B: volumes.
constexpr std::uint64_t kReservaDisquete = 32768;
// The most free space reported for a remote volume, whatever it really has.
constexpr std::uint64_t kMaximoRemoto = 669'400'000;
// O que a sonda de gravação guarda: o que a distingue de um arquivo do usuário.
constexpr std::string_view kConteudoSonda = "sonda de gravacao do compressor\r\n";

bool letra(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool proibido(char c) {
    return c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|';
}

}  // namespace

// Backslashes become slashes, then the text must be "X:/..." or "/...". For example,
// "c:\dir\f.txt" gives label "c:", rest "dir/f.txt" and text "c:/dir/f.txt". A bare root, a
// relative path, a trailing slash, an empty segment, any of * ? " < > | and NUL are all rejected.
std::optional<Caminho> Caminho::ler(std::string_view texto) {
    std::string t(texto);
    std::replace(t.begin(), t.end(), '\\', '/');
    Caminho c;
    std::string_view resto;
    if (t.size() >= 2 && letra(t[0]) && t[1] == ':' && (t.size() == 2 || t[2] == '/')) {
        c.rotulo_ = t.substr(0, 2);
        resto = std::string_view(t).substr(t.size() == 2 ? 2 : 3);
    } else if (!t.empty() && t[0] == '/') {
        resto = std::string_view(t).substr(1);
    } else {
        return std::nullopt;
    }
    if (resto.empty() || resto.back() == '/') return std::nullopt;
    // Finding '/' exactly at de means two slashes in a row, or a slash right after the root, as in
    // "//x".
    for (std::size_t de = 0;;) {
        const std::size_t ate = resto.find('/', de);
        if (ate == de) return std::nullopt;   // segmento vazio
        if (ate == std::string_view::npos) break;
        de = ate + 1;
    }
    if (std::any_of(resto.begin(), resto.end(), proibido) || resto.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    c.resto_ = std::string(resto);
    c.texto_ = c.rotulo_.empty() ? "/" + c.resto_ : c.rotulo_ + "/" + c.resto_;
    return c;
}

std::optional<Caminho> Caminho::ler_pasta(std::string_view texto) {
    std::string t(texto);
    std::replace(t.begin(), t.end(), '\\', '/');
    while (t.size() > 1 && t.back() == '/') t.pop_back();
    Caminho raiz;
    // Roots have an empty rest, which ler rejects, so they are built here.
    if (t == "/") {
        raiz.texto_ = "/";
        return raiz;
    }
    if (t.size() == 2 && letra(t[0]) && t[1] == ':') {
        raiz.rotulo_ = t;
        raiz.texto_ = t + "/";
        return raiz;
    }
    return ler(t);
}

std::string Caminho::nome() const {
    const std::size_t barra = resto_.rfind('/');
    return barra == std::string::npos ? resto_ : resto_.substr(barra + 1);
}

// The parent of a one-segment path is the root, with an empty rest and the text "C:/" or "/".
Caminho Caminho::pasta() const {
    Caminho c = *this;
    const std::size_t barra = resto_.rfind('/');
    c.resto_ = barra == std::string::npos ? std::string() : resto_.substr(0, barra);
    c.texto_ = (c.rotulo_.empty() ? "/" : c.rotulo_ + "/") + c.resto_;
    return c;
}

Caminho Caminho::com_nome(std::string_view nome) const { return pasta().filho(nome); }

Caminho Caminho::filho(std::string_view nome) const {
    Caminho c = *this;
    c.resto_ = resto_.empty() ? std::string(nome) : resto_ + "/" + std::string(nome);
    c.texto_ = (c.rotulo_.empty() ? "/" : c.rotulo_ + "/") + c.resto_;
    return c;
}

// Without a label the path is taken from the local root. An unknown label yields an empty path,
// which callers treat as unresolved.
fs::path Caminho::local(const VolumeTable& volumes) const {
    if (rotulo_.empty()) return fs::path("/") / resto_;
    const Volume* v = volumes.by_label(rotulo_);
    if (v == nullptr) return {};
    return resto_.empty() ? v->root : v->root / resto_;
}

fs::path Caminho::local() const { return local(VolumeTable::load()); }

std::string Unidade::nome() const {
    if (!volume) return {};
    return volume->label.empty() ? volume->root.string() : volume->label;
}

bool Unidade::a_ou_b() const {
    return volume && (paths::iequals(volume->label, "A:") || paths::iequals(volume->label, "B:"));
}

Unidade unidade_de(const Caminho& caminho) {
    const VolumeTable volumes = VolumeTable::load();
    Unidade u;
    u.local = caminho.local(volumes);
    if (u.local.empty()) return u;
    // With a label, the volume is found by that label; without one, it is found from the local
    // path.
    const Volume* v = caminho.rotulo().empty() ? volumes.find(u.local) : volumes.by_label(caminho.rotulo());
    if (v == nullptr) return u;
    u.volume = *v;
    // Diskette and Removable both map to kRemovivel, and a_ou_b tells A: and B: apart.
    switch (v->kind) {
        case VolumeKind::Diskette:
        case VolumeKind::Removable: u.tipo = kRemovivel; break;
        case VolumeKind::Fixed: u.tipo = kFixa; break;
        case VolumeKind::Remote: u.tipo = kRemota; break;
        case VolumeKind::CdRom: u.tipo = kCdRom; break;
    }
    return u;
}

std::uint64_t espaco_livre(const Unidade& u) {
    if (!u.volume || !u.volume->present) return 0;
    // A table holding only this volume is queried for the local path; when no figure is available,
    // the result is 0.
    const VolumeTable volumes = VolumeTable::from({*u.volume});
    return volumes.free_bytes(u.local).value_or(0);
}

std::uint64_t espaco_livre_destino(const Unidade& u) {
    const std::uint64_t livre = espaco_livre(u);
    switch (u.tipo) {
        case kRemovivel:
            // For example, 1,457,664 bytes free on A: gives 1,424,896. Free space at or below the
            // reserve gives 0.
            if (u.a_ou_b()) return livre > kReservaDisquete ? livre - kReservaDisquete : 0;
            return livre;
        case kFixa: return livre;
        case kRemota: return std::min(livre, kMaximoRemoto);
        // CD-ROM and any unclassified volume report no usable space.
        default: return 0;
    }
}

bool sonda_de_gravacao(std::string_view nome) {
    // Matches "teste" followed by exactly six letters or digits, as in "testeA1b2C3".
    return nome.size() == 11 && nome.substr(0, 5) == "teste" &&
           std::all_of(nome.begin() + 5, nome.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

bool teste_gravacao(const Unidade& pasta) {
    // A missing, absent, read-only or unresolved folder fails without touching the disk.
    if (!pasta.volume || !pasta.volume->present || pasta.volume->read_only || pasta.local.empty()) return false;
    // As sondas que uma operação interrompida deixou no disquete do usuário.
    remove_abandoned(pasta.local, sonda_de_gravacao, LeftoverKind::Files, kConteudoSonda);
    // Criada sob a trava de nascimento da pasta, presa enquanto vive e
    // marcada como nossa, para que só uma sonda abandonada seja tirada
    // depois. Criá-la é o teste; a marca não é: um disquete cheio ainda
    // aceita um arquivo vazio.
    const HeldEntry sonda =
        make_held(pasta.local, NewEntry::File, 0600, [] { return "teste" + random_name_part(6); });
    if (!sonda) return false;
    (void)!::write(sonda.fd.get(), kConteudoSonda.data(), kConteudoSonda.size());
    // The folder passes only if the probe, once created, can also be removed.
    return ::unlink(sonda.path.c_str()) == 0;
}

bool preparar_destino(const Caminho& caminho, bool ultimo_e_arquivo) {
    // When the last element is a file name, it is that file's folder that must exist.
    const Caminho alvo = ultimo_e_arquivo ? caminho.pasta() : caminho;
    const Unidade u = unidade_de(alvo);
    if (u.tipo == kCdRom) {
        mostrar_erro(textos::kCdRom.str());
        return false;
    }
    // The root of A: or B: is accepted as it is, without checking whether the volume is present.
    if (alvo.raiz() && u.a_ou_b()) return true;
    if (u.local.empty() || !u.volume || !u.volume->present) {
        mostrar_erro(textos::kCriarDiretorios.str());
        return false;
    }
    // Pasta a pasta, da raiz para baixo; uma que falte num volume protegido
    // não pode ser criada.
    std::vector<fs::path> faltam;
    std::error_code ec;
    // Walks up from the target and collects the folders that do not exist, stopping at the volume
    // root. With root /mnt/x and target /mnt/x/a/b, neither of which exists, it collects
    // /mnt/x/a/b and then /mnt/x/a.
    for (fs::path p = u.local; !fs::is_directory(p, ec) && p != u.volume->root && p.has_relative_path();
         p = p.parent_path()) {
        faltam.push_back(p);
    }
    // Creates the folders from the top down. One that already exists by the time it is reached is
    // accepted; on a read-only volume the first missing folder fails.
    for (auto it = faltam.rbegin(); it != faltam.rend(); ++it) {
        if (u.volume->read_only || (!fs::create_directory(*it, ec) && !fs::is_directory(*it, ec))) {
            mostrar_erro(textos::kCriarDiretorios.str());
            return false;
        }
    }
    // This final check also covers a walk that reached the volume root without finding an existing
    // directory.
    if (!fs::is_directory(u.local, ec)) {
        mostrar_erro(textos::kCriarDiretorios.str());
        return false;
    }
    return true;
}

// The base name loses its last 'V' or 'v' and the character before it, then gets "-V" and the
// number padded to two digits. For example, "DECL.DEC" with 3 gives "DECL-V03.DEC", and
// "DECL-V01.DEC" with 2 gives "DECL-V02.DEC". A name without a dot gets no extension.
std::string nome_de_volume(std::string_view nome_arquivo, int numero) {
    const std::size_t ponto = nome_arquivo.rfind('.');
    std::string_view base = nome_arquivo.substr(0, ponto);
    const std::string_view extensao = ponto == std::string_view::npos ? std::string_view() : nome_arquivo.substr(ponto);
    std::size_t v = std::string_view::npos;
    for (std::size_t i = base.size(); i-- > 0;) {
        if (base[i] == 'V' || base[i] == 'v') {
            v = i;
            break;
        }
    }
    if (v != std::string_view::npos && v > 0) base = base.substr(0, v - 1);
    std::string nome(base);
    nome += numero < 10 ? "-V0" : "-V";
    nome += std::to_string(numero);
    nome += extensao;
    return nome;
}

}  // namespace qnd::compressor
