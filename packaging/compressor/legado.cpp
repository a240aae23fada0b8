// O leitor dos conjuntos das gerações anteriores. Cada volume:
//   [registro de cabeçalho KMRO de 217 ("KMRO9") ou 221 ("KMRO2") bytes, ou nada]
//   [cabeçalho de volume de 27 bytes] e, por membro, [registro de 47 bytes][fluxo]
// O pedaço de um membro em cada volume é um fluxo do codec por si; o
// arquivo de saída fica aberto de um volume ao outro até ter o tamanho do
// membro. Com a chave, cada byte lido dos fluxos é combinado (XOR) com a
// chave do volume, byte i com chave[i % 4], i contado em toda a operação.
#include "packaging/compressor/legado.hpp"

#include "packaging/compressor/arquivo.hpp"
#include "packaging/compressor/caminhos.hpp"
#include "packaging/compressor/estado.hpp"
#include "packaging/compressor/motor.hpp"
#include "packaging/compressor/nome_membro.hpp"
#include "packaging/compressor/operacoes.hpp"
#include "packaging/compressor/registros.hpp"
#include "packaging/compressor/textos.hpp"
#include "packaging/codec/implode.hpp"
#include "platform/export.hpp"
#include "platform/text/fill.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace qnd::compressor::legado {

namespace {

namespace fs = std::filesystem;

constexpr int kFeito = 0;
constexpr int kErro = 3;
constexpr int kCancelado = 105;
constexpr std::size_t kCabecalho = 27;
constexpr std::size_t kRegistro = 47;
constexpr std::size_t kPrefixo98 = 217;
constexpr std::size_t kPrefixo2000 = 221;

// As chaves que valem de uma chamada à outra.
struct Chaves {
    bool preserva_diretorio = false;
    bool exige_vazio = false;
    std::uint32_t crc = 0;
};

Chaves& chaves() {
    static Chaves c;
    return c;
}

// Os conjuntos antigos podem guardar o membro com as suas pastas ("SUB\A.TXT"):
// o nome é um caminho que só desce a partir do destino, cada segmento entre
// '\' e '/' um nome de membro pela regra de todos.
std::optional<std::vector<std::string>> segmentos(std::string_view nome) {
    std::vector<std::string> out;
    for (std::size_t de = 0;;) {
        const std::size_t ate = nome.find_first_of("\\/", de);
        const std::string_view segmento = nome.substr(de, ate == std::string_view::npos ? ate : ate - de);
        if (!nome_de_membro_valido(segmento)) return std::nullopt;
        out.emplace_back(segmento);
        if (ate == std::string_view::npos) return out;
        de = ate + 1;
    }
}

std::string nome_unidade(const Caminho& c) { return c.rotulo().empty() ? unidade_de(c).nome() : c.rotulo(); }

// A prompt whose text has the drive as one letter ("na unidade %c.") gets
// the letter of a label such as "A:"; a drive known by its folder keeps it.
std::string letra_unidade(const Caminho& c) {
    std::string nome = nome_unidade(c);
    if (nome.size() == 2 && nome[1] == ':') nome.pop_back();
    return nome;
}

class Leitor {
public:
    Leitor(Caminho origem, Caminho destino, bool com_chave)
        : origem_(std::move(origem)), destino_(std::move(destino)), com_chave_(com_chave),
          trabalho_(std::make_unique_for_overwrite<codec::WorkArea>()) {}

    int executar();

private:
    static unsigned ler_cb(char* buffer, unsigned* tamanho, void* leitor) {
        return static_cast<Leitor*>(leitor)->ler(buffer, *tamanho);
    }
    static void gravar_cb(char* buffer, unsigned* tamanho, void* leitor) {
        static_cast<Leitor*>(leitor)->gravar(buffer, *tamanho);
    }

    bool abrir_volume();
    bool destino_responde();
    bool preparar_membro();
    unsigned ler(char* buffer, unsigned tamanho);
    void gravar(const char* buffer, unsigned tamanho);
    void erro(const std::string& texto) {
        mostrar_erro(texto);
        status_ = kErro;
    }
    void corrompido() { erro(fill_model(textos::kLegadoCorrompido.view(), {origem_.texto()})); }
    bool cancelado() {
        if (estado().cancelado) status_ = kCancelado;
        return status_ == kCancelado;
    }

    Caminho origem_;
    Caminho destino_;
    bool com_chave_;
    std::unique_ptr<codec::WorkArea> trabalho_;
    int status_ = kFeito;
    int volume_ = 0;
    CabecalhoVolume cabecalho_;
    RegistroArquivo registro_;
    Arquivo entrada_;
    Arquivo saida_;
    std::string nome_saida_;      // o membro cujo arquivo está aberto
    std::set<std::string> restaurados_;  // os arquivos que os membros gravaram
    std::uint64_t escritos_ = 0;  // bytes do membro já escritos
    std::uint64_t restaurado_ = 0;  // bytes de todos os membros concluídos
    std::uint64_t total_ = 0;       // o total do cabeçalho do volume 1
    std::uint64_t indice_chave_ = 0;
    std::uint32_t crc_ = 0xFFFFFFFFu;
    std::uint32_t crc_membro_ = 0;
    std::uint64_t feitos_ = 0;
};

bool Leitor::destino_responde() {
    for (;;) {
        const Unidade u = unidade_de(destino_);
        if (u.volume && u.volume->present) return true;
        const std::string nome = nome_unidade(destino_);
        if (u.tipo != kRemovivel) {
            erro(trocar(textos::kLegadoUnidade.str(), "%c:", nome));
            return false;
        }
        if (perguntar(trocar(textos::kLegadoDisco.str(), "%c:", nome), Buttons::OkCancel, Icon::Error) != IDOK) {
            status_ = kCancelado;
            return false;
        }
    }
}

bool Leitor::abrir_volume() {
    ++volume_;
    bool pedir = volume_ > 1;
    for (;;) {
        if (!destino_responde()) return false;
        if (pedir) {
            const int tipo = unidade_de(origem_).tipo;
            const std::string texto =
                tipo == kRemovivel || tipo == kCdRom
                    ? trocar(fill_model(textos::kLegadoInsira.view(), {volume_}), "%c", letra_unidade(origem_))
                    : fill_model(textos::kCopieVolume.view(), {volume_, origem_.pasta().texto()});
            if (perguntar(texto, Buttons::OkCancel, Icon::Information) != IDOK) {
                status_ = kCancelado;
                return false;
            }
        }
        pedir = true;
        const Unidade fonte = unidade_de(origem_);
        if (!fonte.volume || !fonte.volume->present) {
            if (perguntar(trocar(textos::kLegadoDisco.str(), "%c:", nome_unidade(origem_)), Buttons::OkCancel,
                          Icon::Error) != IDOK) {
                status_ = kCancelado;
                return false;
            }
            continue;
        }
        if (entrada_.abrir_leitura(fonte.local) != 0) {
            mostrar_erro(fill_model(textos::kLegadoAbrirLeitura.view(), {origem_.texto()}));
            erro(textos::kLegadoLeitura.str());
            return false;
        }
        // O registro de cabeçalho KMRO na frente, se houver.
        std::array<std::uint8_t, kPrefixo98> inicio{};
        int e = 0;
        const std::size_t lidos = entrada_.ler(inicio.data(), inicio.size(), e);
        std::size_t prefixo = 0;
        if (lidos >= 5 && std::memcmp(inicio.data(), "KMRO9", 5) == 0) prefixo = kPrefixo98;
        if (lidos >= 5 && std::memcmp(inicio.data(), "KMRO2", 5) == 0) prefixo = kPrefixo2000;
        std::array<std::uint8_t, kCabecalho> h{};
        if (e != 0 || entrada_.posicionar(prefixo) != 0 || entrada_.ler(h.data(), h.size(), e) != h.size()) {
            entrada_.abandonar();
            erro(textos::kLegadoLeitura.str());
            return false;
        }
        const std::optional<CabecalhoVolume> c = CabecalhoVolume::ler(h, Leiaute::Antigo);
        if (!c) {
            // Confirmado, o arquivo é tomado como o último volume do conjunto.
            if (perguntar(fill_model(textos::kLegadoOutroTipo.view(), {origem_.texto()}), Buttons::OkCancel,
                          Icon::Error) != IDOK) {
                entrada_.abandonar();
                status_ = kCancelado;
                return false;
            }
            cabecalho_ = CabecalhoVolume{};
            cabecalho_.numero = static_cast<std::uint16_t>(volume_);
            std::copy(h.begin() + 14, h.begin() + 18, cabecalho_.chave.begin());
            cabecalho_.total = static_cast<std::uint32_t>(h[19] | h[20] << 8 | h[21] << 16 | static_cast<std::uint32_t>(h[22]) << 24);
            cabecalho_.continua = 0;
            return true;
        }
        if (c->numero == volume_) {
            cabecalho_ = *c;
            return true;
        }
        entrada_.abandonar();
    }
}

bool Leitor::preparar_membro() {
    const std::optional<std::vector<std::string>> partes = segmentos(registro_.nome);
    if (!partes) {
        corrompido();
        return false;
    }
    // As pastas, uma a uma, a partir do destino; nunca a pasta corrente do processo.
    Caminho pasta = destino_;
    if (chaves().preserva_diretorio) {
        for (std::size_t i = 0; i + 1 < partes->size(); ++i) pasta = pasta.filho((*partes)[i]);
    }
    const Unidade u = unidade_de(pasta);
    if (!u.volume || !u.volume->present) {
        erro(trocar(textos::kLegadoUnidade.str(), "%c:", nome_unidade(destino_)));
        return false;
    }
    std::error_code ec;
    if (u.volume->read_only || (!fs::is_directory(u.local, ec) && !fs::create_directories(u.local, ec))) {
        erro(trocar(textos::kLegadoCriarDiretorio.str(), "%c:", nome_unidade(destino_)));
        return false;
    }
    const std::string nome = chaves().preserva_diretorio ? registro_.nome : partes->back();
    if (saida_.aberto()) {
        // O membro segue do volume anterior, com o mesmo nome.
        if (nome != nome_saida_) {
            corrompido();
            return false;
        }
        return true;
    }
    // Um segundo membro que vai para o mesmo arquivo tomaria o lugar do primeiro.
    const Caminho arquivo = pasta.filho(partes->back());
    if (!restaurados_.insert(arquivo.texto()).second) {
        corrompido();
        return false;
    }
    while (saida_.criar(u.local / partes->back()) != 0) {
        const std::string texto = fill_model(textos::kLegadoAbrirEscrita.view(), {arquivo.texto()});
        if (perguntar(texto, Buttons::OkCancel, Icon::Error) != IDOK) {
            status_ = kCancelado;
            return false;
        }
    }
    nome_saida_ = nome;
    escritos_ = 0;
    return true;
}

unsigned Leitor::ler(char* buffer, unsigned tamanho) {
    bombear_mensagens();
    if (cancelado() || status_ != kFeito) return 0;
    const std::uint64_t posicao = entrada_.posicao();
    if (registro_.fim <= posicao) return 0;
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(tamanho, registro_.fim - posicao));
    int e = 0;
    const std::size_t lidos = entrada_.ler(buffer, n, e);
    if (e != 0 || (lidos < n && entrada_.posicao() < entrada_.tamanho())) {
        erro(textos::kLegadoLeitura.str());
        return 0;
    }
    if (com_chave_) {
        for (std::size_t i = 0; i < lidos; ++i) buffer[i] = static_cast<char>(buffer[i] ^ cabecalho_.chave[indice_chave_++ % 4]);
    }
    return static_cast<unsigned>(lidos);
}

void Leitor::gravar(const char* buffer, unsigned tamanho) {
    bombear_mensagens();
    if (cancelado() || status_ != kFeito) return;
    if (escritos_ + tamanho > registro_.tamanho) {
        // Um fluxo que dá mais bytes do que o membro tem.
        status_ = kErro;
        return;
    }
    if (saida_.gravar(buffer, tamanho) != 0) {
        erro(textos::kLegadoEscrita.str());
        return;
    }
    escritos_ += tamanho;
    crc_ = crc_bruto(crc_, buffer, tamanho);
    feitos_ += tamanho;
    avisar_progresso(static_cast<int>(std::min<std::uint64_t>(100, feitos_ * 100 / (cabecalho_.total + 1))));
}

int Leitor::executar() {
    if (!abrir_volume()) return status_;
    total_ = cabecalho_.total;
    estado().total = total_;
    for (;;) {
        std::array<std::uint8_t, kRegistro> b{};
        int e = 0;
        std::optional<RegistroArquivo> r;
        if (entrada_.ler(b.data(), b.size(), e) == b.size()) r = RegistroArquivo::ler(b, Leiaute::Antigo);
        // O fim dos dados nunca fica antes do próprio registro (a leitura
        // sempre anda) nem depois do fim do volume (os dados estariam faltando).
        if (!r || r->fim < entrada_.posicao() || r->fim > entrada_.tamanho()) {
            corrompido();
            break;
        }
        registro_ = *r;
        if (!preparar_membro()) break;
        if (registro_.tamanho != 0) {
            const unsigned resultado = codec::explode(&ler_cb, &gravar_cb, *trabalho_, this);
            if (status_ == kCancelado) break;
            if (resultado != codec::kOk || status_ == kErro) {
                corrompido();
                break;
            }
        }
        if (escritos_ == registro_.tamanho) {
            if (saida_.concluir() != 0) {
                erro(textos::kLegadoEscrita.str());
                break;
            }
            restaurado_ += registro_.tamanho;
            crc_membro_ = ~crc_;
            crc_ = 0xFFFFFFFFu;
        }
        if (entrada_.posicionar(registro_.fim) != 0) {
            corrompido();
            break;
        }
        const std::uint64_t tamanho = entrada_.tamanho();
        if (tamanho > 0 && registro_.fim < tamanho - 1) continue;
        entrada_.abandonar();
        if (cabecalho_.continua == 0) break;
        if (!abrir_volume()) break;
    }
    entrada_.abandonar();
    // O conjunto acabou antes do membro, ou antes do total do cabeçalho: o
    // cabeçalho não conta os membros, e um conjunto cortado entre dois
    // perdeu os que vinham depois.
    if (status_ == kFeito && (saida_.aberto() || restaurado_ < total_)) corrompido();
    saida_.abandonar();
    return status_;
}

}  // namespace

int descomprimir(const char* origem, const char* destino, int com_chave) {
    limpar_sinais();
    estado().feitos = 0;
    const std::optional<Caminho> fonte = origem != nullptr ? Caminho::ler(origem) : std::nullopt;
    std::optional<Caminho> pasta;
    if (destino == nullptr || destino[0] == '\0') {
        std::error_code ec;
        pasta = Caminho::ler_pasta(fs::current_path(ec).string());
    } else {
        pasta = Caminho::ler_pasta(destino);
    }
    if (!fonte || !pasta) return kErro;
    Leitor leitor(*fonte, *pasta, com_chave != 0);
    return leitor.executar();
}

}  // namespace qnd::compressor::legado

namespace qnd::compressor {

int descomprimir_legado(const char* origem, const char* destino, int com_chave) {
    return legado::descomprimir(origem, destino, com_chave);
}

}  // namespace qnd::compressor

namespace LEGADO {

using namespace qnd::compressor;

unsigned long CalculaCRC(char* caminho) {
    return qnd::guarded(0ul, [&] {
        const std::optional<Caminho> c = caminho != nullptr ? Caminho::ler(caminho) : std::nullopt;
        Arquivo a;
        if (!c || c->local().empty() || a.abrir_leitura(c->local()) != 0) {
            mostrar_erro(qnd::fill_model(textos::kLegadoAbrirLeitura.view(), {caminho != nullptr ? caminho : ""}));
            return 0ul;
        }
        std::uint32_t crc = 0xFFFFFFFFu;
        char bloco[1024];
        int e = 0;
        for (std::size_t n; (n = a.ler(bloco, sizeof bloco, e)) > 0;) crc = crc_bruto(crc, bloco, n);
        return static_cast<unsigned long>(~crc);
    });
}

void RequerDiscoVazio(int exigeVazio) { legado::chaves().exige_vazio = exigeVazio != 0; }

void SetaCRC(double valor) {
    qnd::guarded_void([&] {
        char texto[64];
        std::snprintf(texto, sizeof texto, "%010.0f", valor);
        texto[std::strcspn(texto, ".,")] = '\0';
        legado::chaves().crc = static_cast<std::uint32_t>(std::strtoull(texto, nullptr, 10));
    });
}

int EhMultiVolume(char* caminho) {
    return qnd::guarded(0, [&] {
        const std::optional<Caminho> c = caminho != nullptr ? Caminho::ler(caminho) : std::nullopt;
        Arquivo a;
        if (!c || c->local().empty() || a.abrir_leitura(c->local()) != 0) return 0;
        std::array<std::uint8_t, 27> h{};
        int e = 0;
        if (a.ler(h.data(), h.size(), e) != h.size()) return 0;
        return h[18] == 0 && h[12] == 1 && h[13] == 0 ? 1 : 0;
    });
}

int DescomprimirLegado(char* origem, char* destino, int comChave) {
    return qnd::guarded(3, [&] { return legado::descomprimir(origem, destino, comChave); });
}

void PreservaDiretorio(int preserva) { legado::chaves().preserva_diretorio = preserva != 0; }

}  // namespace LEGADO
