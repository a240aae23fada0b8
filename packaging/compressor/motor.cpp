/*
 * Writes and reads multi-volume sets of imploded members. To compress, compactar creates each
 * volume through the Midia and writes an optional KMRO record and a provisional volume header.
 * Each member then gets a provisional RegistroArquivo and is imploded through ler_compactando and
 * gravar_compactando, after which terminar_registro rewrites the record with its end offset, split
 * flag and CRC. When space runs out, avancar_volume closes the record and the volume and continues
 * the member in the next one, where terminar_volume has already rewritten the finished volume's
 * header. To decompress, descompactar opens volume 1 through the Midia, reads one record after
 * another and explodes each member into the folder, following split members across volumes in
 * ler_descompactando. Both directions share numero_, volume_, registro_, crc_, deslocamento_,
 * livre_ and the falha_ and corrompido_ flags that parar checks.
 */
#include "packaging/compressor/motor.hpp"

#include "packaging/compressor/estado.hpp"
#include "packaging/compressor/midia.hpp"
#include "packaging/compressor/nome_membro.hpp"
#include "packaging/compressor/textos.hpp"
#include "platform/paths.hpp"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace qnd::compressor {

namespace fs = std::filesystem;

namespace {

// The number of leading bytes of a declaration member that are left out of crc_ whenever pula_ is
// set.
constexpr std::size_t kRegistroDeclaracao = 376;
// The amount read from a volume's start in tentar_abrir to inspect its KMRO record or old-set
// marks; a shorter file yields a shorter vector.
constexpr std::size_t kMaiorRegistroKmro = 376;
// The dictionary size handed to implode.
constexpr unsigned kDicionario = 4096;

// Os códigos de ano que dizem que o registro de cabeçalho da declaração
// ficou fora do seu CRC.
bool ano_com_registro(std::uint32_t ano) {
    // Decompression consults this only for KMRO sets, on volume 1.
    return (ano >= 2002 && ano <= 2008) || (ano >= 12002 && ano <= 12008);
}

// Non-KMRO sets whose header carries any other year code are refused in descompactar.
bool ano_deste_formato(std::uint32_t ano) { return ano == 2008 || ano == 12008; }

bool contem_sem_caixa(std::string_view texto, std::string_view parte) {
    // Case-insensitive: both strings are upper-cased before searching.
    return paths::upper_copy(texto).find(paths::upper_copy(parte)) != std::string::npos;
}

// O CRC de bytes de um membro a partir do deslocamento `de`, pulando os que
// ficam antes de `pula`.
std::uint32_t crc_desde(std::uint32_t crc, const char* bytes, std::size_t n, std::uint64_t de, std::uint64_t pula) {
    // For example, de=300, n=200 and pula=376 give salto=76, so only member bytes 376..499 enter
    // the CRC. With de=0 and n=100, 100<=376 and the CRC is returned unchanged.
    if (de + n <= pula) return crc;
    const std::size_t salto = de >= pula ? 0 : static_cast<std::size_t>(pula - de);
    return crc_bruto(crc, bytes + salto, n - salto);
}

}  // namespace

std::uint32_t crc_bruto(std::uint32_t crc, const void* dados, std::size_t n) {
    // zlib inverte na entrada e na saída; a etapa da tabela não.
    uLong c = ~crc & 0xFFFFFFFFu;
    const auto* p = static_cast<const Bytef*>(dados);
    while (n > 0) {
        const auto parte = static_cast<uInt>(std::min<std::size_t>(n, 1u << 30));
        c = ::crc32(c, p, parte);
        p += parte;
        n -= parte;
    }
    return ~static_cast<std::uint32_t>(c);
}

// The codec works on whatever the area holds: clearing its 360 KiB would cost
// more than packing a small file.
MotorCompressao::MotorCompressao() : trabalho_(std::make_unique_for_overwrite<codec::WorkArea>()) {}

MotorCompressao::~MotorCompressao() = default;

void MotorCompressao::definir_midia(std::unique_ptr<Midia> midia) { midia_ = std::move(midia); }

Caminho MotorCompressao::caminho_volume(int numero) const {
    // Volume 1, and every volume of a set without per-volume names, shares base_'s path.
    if (!kmro_ || !nomes_de_volume_ || numero == 1) return base_;
    return base_.com_nome(nome_de_volume(base_.nome(), numero));
}

Leiaute MotorCompressao::leiaute() const { return registros_novos_ ? Leiaute::Novo : Leiaute::Antigo; }

std::size_t MotorCompressao::inicio_cabecalho() const {
    // The volume header follows the KMRO record when one is present; otherwise it sits at offset
    // 0.
    return kmro_ && registro_kmro_ ? registro_kmro_->tamanho() : 0;
}

bool MotorCompressao::parar() const { return interrompido() || falha_ || corrompido_; }

// --- Compressão -------------------------------------------------------------

bool MotorCompressao::compactar(std::vector<MembroCompressao>& membros) {
    // A KMRO record decides the layout and turns on per-volume names before any volume is created.
    if (kmro_ && registro_kmro_) {
        registros_novos_ = registro_kmro_->registros_novos();
        nomes_de_volume_ = true;
    }
    total_ = 0;
    for (const MembroCompressao& m : membros) total_ += m.tamanho();
    estado().total = total_;
    estado().feitos = 0;
    numero_ = 1;
    gravados_ = 0;
    falha_ = false;
    corrompido_ = false;
    // The old layout is checked against the total before anything is created, so an oversized set
    // fails without leaving files.
    if (!registros_novos_ && !cabe_no_antigo(total_)) {
        mostrar_erro(textos::kArquivoNaoEncontradoOuCorrompido.str());
        return false;
    }
    if (!abrir_novo_volume()) return false;
    for (MembroCompressao& m : membros) {
        if (parar()) break;
        if (!compactar_membro(m)) break;
    }
    membro_ = nullptr;
    entrada_.abandonar();
    if (parar()) {
        // Um volume pela metade não fica com o nome do conjunto.
        volume_.abandonar();
        return false;
    }
    // Only the last volume is finished with continua=0.
    return terminar_volume(false);
}

bool MotorCompressao::abrir_novo_volume() {
    if (!midia_->criar(*this, numero_)) return false;
    // livre_ is taken once the volume exists, then lowered by each write.
    livre_ = espaco_livre_destino(unidade_de(caminho_volume(numero_)));
    cabecalho_ = CabecalhoVolume{};
    cabecalho_.numero = static_cast<std::uint16_t>(numero_);
    cabecalho_.total = total_;
    if (kmro_ && registro_kmro_) {
        const auto b = registro_kmro_->bytes();
        if (!gravar_no_volume({b.begin(), b.end()})) return false;
    }
    // This header is provisional; terminar_volume overwrites it once the volume's contents are
    // known.
    return gravar_no_volume(cabecalho_.bytes(leiaute()));
}

bool MotorCompressao::gravar_no_volume(const std::vector<std::uint8_t>& bytes) {
    if (const int e = volume_.gravar(bytes.data(), bytes.size()); e != 0) {
        cancelar();
        marcar_erro();
        mostrar_erro_arquivo(e, caminho_volume(numero_).texto());
        return false;
    }
    // Clamped so that livre_ never wraps below zero.
    livre_ -= std::min<std::uint64_t>(livre_, bytes.size());
    return true;
}

bool MotorCompressao::avancar_volume() {
    // The order matters: the split member's record is closed, the volume finished, the next one
    // created, and then a new record is opened for the same member, so each volume holds its own
    // record for its piece. A null membro_ means the switch falls between members.
    if (membro_ != nullptr && !terminar_registro(true)) return false;
    if (!terminar_volume(true)) return false;
    ++numero_;
    if (!abrir_novo_volume()) {
        if (!estado().cancelado) mostrar_erro(textos::kErroCriacao.str());
        falha_ = true;
        return false;
    }
    return membro_ == nullptr || iniciar_registro();
}

bool MotorCompressao::iniciar_registro() {
    registro_ = RegistroArquivo{};
    registro_.nome = membro_->nome;
    registro_.tamanho = membro_->tamanho();
    registro_.crc = crc_;
    // The position is kept so that terminar_registro can rewrite this provisional record in place.
    posicao_registro_ = volume_.posicao();
    if (!gravar_no_volume(registro_.bytes(leiaute()))) {
        falha_ = true;
        return false;
    }
    return true;
}

bool MotorCompressao::terminar_registro(bool dividido) {
    registro_.dividido = dividido ? 1 : 0;
    registro_.fim = volume_.posicao();
    // A split piece stores the running register, and only the last piece stores its complement,
    // which is the member's final CRC.
    registro_.crc = dividido ? crc_ : ~crc_;
    if (!dividido && membro_ != nullptr && membro_->declaracao) crc_declaracao_ = registro_.crc;
    if (!registros_novos_ && !cabe_no_antigo(registro_.fim)) {
        mostrar_erro(textos::kDiscoCheio.str());
        marcar_erro();
        return false;
    }
    const std::vector<std::uint8_t> b = registro_.bytes(leiaute());
    const std::uint64_t fim = volume_.posicao();
    // The record is rewritten at its start, then the position returns to the end so writing
    // continues after the data.
    int e = volume_.posicionar(posicao_registro_);
    if (e == 0) e = volume_.gravar(b.data(), b.size());
    if (e == 0) e = volume_.posicionar(fim);
    if (e != 0) {
        cancelar();
        marcar_erro();
        mostrar_erro_arquivo(e, caminho_volume(numero_).texto());
        return false;
    }
    return true;
}

bool MotorCompressao::terminar_volume(bool continua) {
    cabecalho_.continua = continua ? 1 : 0;
    cabecalho_.total = total_;
    cabecalho_.ano = kAnoGravado;
    int e = 0;
    if (kmro_ && registro_kmro_) {
        // The KMRO status byte is '1' for a first volume that continues, '0' for a single volume
        // and '2' for every later volume.
        registro_kmro_->situacao(numero_ == 1 ? (continua ? '1' : '0') : '2');
        const auto b = registro_kmro_->bytes();
        e = volume_.posicionar(0);
        if (e == 0) e = volume_.gravar(b.data(), b.size());
    }
    const std::vector<std::uint8_t> h = cabecalho_.bytes(leiaute());
    if (e == 0) e = volume_.posicionar(inicio_cabecalho());
    if (e == 0) e = volume_.gravar(h.data(), h.size());
    if (e == 0) e = volume_.concluir();
    if (e != 0) {
        cancelar();
        marcar_erro();
        mostrar_erro_arquivo(e, caminho_volume(numero_).texto());
        volume_.abandonar();
        return false;
    }
    // gravados_ records the number of the last volume finished.
    gravados_ = numero_;
    return true;
}

bool MotorCompressao::compactar_membro(MembroCompressao& m) {
    if (const int e = entrada_.abrir_leitura(m.local); e != 0) {
        mostrar_erro_arquivo(e, m.origem.texto());
        falha_ = true;
        return false;
    }
    membro_ = &m;
    deslocamento_ = 0;
    crc_ = 0xFFFFFFFFu;
    volume_inicial_ = numero_;
    // The declaration's leading bytes are skipped only when the member starts in volume 1 and
    // crc_pula_registro_ is set.
    pula_ = m.declaracao && crc_pula_registro_ && volume_inicial_ == 1 ? kRegistroDeclaracao : 0;
    if (livre_ < RegistroArquivo::tamanho_registro(leiaute())) {
        // Nem o registro cabe: o membro começa no próximo volume.
        const auto em_curso = membro_;
        membro_ = nullptr;
        if (!avancar_volume()) return false;
        membro_ = em_curso;
    }
    if (!iniciar_registro()) return false;
    // An empty member gets only its record; crc_ stays 0xFFFFFFFF, so the stored CRC is its
    // complement, 0.
    if (m.tamanho() > 0) {
        codec::implode(&ler_cb<&MotorCompressao::ler_compactando>,
                       &gravar_cb<&MotorCompressao::gravar_compactando>, *trabalho_, this, codec::kBinary, kDicionario);
        if (parar()) return false;
        if (deslocamento_ != m.tamanho()) {
            // O arquivo encolheu depois de medido.
            mostrar_erro(textos::kFimDeArquivo.str());
            falha_ = true;
            return false;
        }
    }
    if (!terminar_registro(false)) return false;
    membro_ = nullptr;
    entrada_.abandonar();
    return true;
}

unsigned MotorCompressao::ler_compactando(char* buffer, unsigned tamanho) {
    bombear_mensagens();
    if (parar() || membro_ == nullptr) return 0;
    const MembroCompressao& m = *membro_;
    // The first prefixo.size() bytes of the member come from m.prefixo and the rest from the open
    // file, so a chunk may mix both.
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(tamanho, m.tamanho() - deslocamento_));
    std::size_t entregue = 0;
    if (deslocamento_ < m.prefixo.size()) {
        entregue = std::min<std::size_t>(n, m.prefixo.size() - static_cast<std::size_t>(deslocamento_));
        std::memcpy(buffer, m.prefixo.data() + deslocamento_, entregue);
    }
    while (entregue < n) {
        int e = 0;
        const std::size_t lidos = entrada_.ler(buffer + entregue, n - entregue, e);
        if (e != 0) {
            mostrar_erro_arquivo(e, m.origem.texto());
            falha_ = true;
            return 0;
        }
        if (lidos == 0) break;   // o arquivo encolheu: visto ao fim do membro
        entregue += lidos;
    }
    if (m.trocar_99_100) {
        // Overwrites the member's absolute offsets 99 and 100 in whichever chunk carries them,
        // before the CRC is taken. For example, deslocamento_=0 and entregue=4096 set buffer[99]='
        // ' and buffer[100]='\0'.
        for (const auto& [posicao, valor] : {std::pair<std::uint64_t, char>{99, ' '}, {100, '\0'}}) {
            if (posicao >= deslocamento_ && posicao < deslocamento_ + entregue) buffer[posicao - deslocamento_] = valor;
        }
    }
    crc_ = crc_desde(crc_, buffer, entregue, deslocamento_, pula_);
    deslocamento_ += entregue;
    estado().feitos += entregue;
    // The +1 keeps an empty set from dividing by zero.
    avisar_progresso(static_cast<int>(std::min<std::uint64_t>(100, estado().feitos * 100 / (total_ + 1))));
    return static_cast<unsigned>(entregue);
}

void MotorCompressao::gravar_compactando(const char* buffer, unsigned tamanho) {
    if (parar()) return;
    // A chunk never straddles two volumes: it either fits or moves whole to a fresh volume, which
    // must then hold it or the write fails.
    if (livre_ < tamanho) {
        if (!avancar_volume()) {
            falha_ = true;
            return;
        }
        if (livre_ < tamanho) {
            mostrar_erro(textos::kDiscoCheio.str());
            marcar_erro();
            return;
        }
    }
    if (const int e = volume_.gravar(buffer, tamanho); e != 0) {
        cancelar();
        marcar_erro();
        mostrar_erro_arquivo(e, caminho_volume(numero_).texto());
        return;
    }
    livre_ -= tamanho;
}

// --- Leitura dos volumes ----------------------------------------------------

MotorCompressao::Abertura MotorCompressao::tentar_abrir(int numero, int& erro) {
    // On volume 1, a KMRO reader that finds an old-set mark or record returns ConjuntoAntigo
    // without reading further. A later volume must carry a KMRO record of the same size as volume
    // 1's.
    volume_.abandonar();
    erro = 0;
    const Caminho caminho = caminho_volume(numero);
    const Unidade u = unidade_de(caminho);
    if (u.local.empty() || !u.volume || !u.volume->present) {
        erro = ENOENT;
        return Abertura::NaoAbre;
    }
    if ((erro = volume_.abrir_leitura(u.local)) != 0) return Abertura::NaoAbre;
    std::vector<std::uint8_t> inicio(kMaiorRegistroKmro);
    int e = 0;
    inicio.resize(volume_.ler(inicio.data(), inicio.size(), e));
    if (e != 0) {
        erro = e;
        volume_.abandonar();
        return Abertura::NaoAbre;
    }
    if (kmro_) {
        if (numero == 1 && (CabecalhoVolume::comeca_com_marca(inicio) || RegistroCabecalhoKmro::de_conjunto_antigo(inicio))) {
            volume_.abandonar();
            conjunto_antigo_ = true;
            return Abertura::ConjuntoAntigo;
        }
        std::optional<RegistroCabecalhoKmro> r = RegistroCabecalhoKmro::para_leitura(inicio);
        if (!r || (numero > 1 && registro_kmro_ && r->tamanho() != registro_kmro_->tamanho())) {
            volume_.abandonar();
            return Abertura::Invalido;
        }
        // Layout and volume naming come from volume 1 only, and they drive caminho_volume and
        // leiaute for every later volume.
        if (numero == 1) {
            registro_kmro_ = std::move(r);
            registros_novos_ = registro_kmro_->registros_novos();
            nomes_de_volume_ = registro_kmro_->nomes_de_volume();
        }
    }
    const std::size_t em = inicio_cabecalho();
    std::vector<std::uint8_t> h(CabecalhoVolume::tamanho(leiaute()));
    std::optional<CabecalhoVolume> c;
    if (volume_.posicionar(em) == 0 && volume_.ler(h.data(), h.size(), e) == h.size()) {
        c = CabecalhoVolume::ler(h, leiaute());
    }
    if (!c) {
        volume_.abandonar();
        return Abertura::Invalido;
    }
    if (c->numero != numero) {
        volume_.abandonar();
        return Abertura::ForaDeSequencia;
    }
    cabecalho_ = *c;
    tamanho_volume_ = volume_.tamanho();
    return Abertura::Aberto;
}

// Unlike tentar_abrir, this reads no KMRO record: it relies on the layout and record size left by
// the write it follows.
MotorCompressao::Abertura MotorCompressao::tentar_reabrir(int numero, int& erro) {
    volume_.abandonar();
    erro = 0;
    const Unidade u = unidade_de(caminho_volume(numero));
    if (u.local.empty() || !u.volume || !u.volume->present) {
        erro = ENOENT;
        return Abertura::NaoAbre;
    }
    if (u.volume->read_only) {
        erro = EROFS;
        return Abertura::NaoAbre;
    }
    if ((erro = volume_.abrir_reescrita(u.local)) != 0) return Abertura::NaoAbre;
    std::vector<std::uint8_t> h(CabecalhoVolume::tamanho(leiaute()));
    int e = 0;
    std::optional<CabecalhoVolume> c;
    if (volume_.posicionar(inicio_cabecalho()) == 0 && volume_.ler(h.data(), h.size(), e) == h.size()) {
        c = CabecalhoVolume::ler(h, leiaute());
    }
    if (!c) {
        volume_.abandonar();
        return Abertura::Invalido;
    }
    if (c->numero != numero) {
        volume_.abandonar();
        return Abertura::ForaDeSequencia;
    }
    return Abertura::Aberto;
}

// --- Descompressão ----------------------------------------------------------

void MotorCompressao::mostrar_corrompido() { mostrar_erro(textos::kCorrompido.str()); }

// Reads records until the current volume's end; a header with continua set leads to the next
// volume, and otherwise the loop ends.
MotorCompressao::Resultado MotorCompressao::descompactar(const Caminho& pasta, bool so_recibo) {
    numero_ = 1;
    falha_ = false;
    corrompido_ = false;
    conjunto_antigo_ = false;
    if (!midia_->abrir_leitura(*this, 1)) return Resultado::Falhou;
    if (conjunto_antigo_) return Resultado::ConjuntoAntigo;
    if (!kmro_ && !ano_deste_formato(cabecalho_.ano)) {
        mostrar_erro(textos::kOutroAno.str());
        return Resultado::Falhou;
    }
    total_ = cabecalho_.total;
    estado().total = total_;
    estado().feitos = 0;
    restaurados_.clear();
    std::uint64_t restaurado = 0;
    for (;;) {
        if (parar()) return Resultado::Falhou;
        if (volume_.posicao() >= tamanho_volume_) {
            if (cabecalho_.continua == 0) break;
            if (!proximo_volume()) return Resultado::Falhou;
            continue;
        }
        if (!ler_registro()) {
            mostrar_corrompido();
            return Resultado::Falhou;
        }
        // In receipt-only mode the first member must be the receipt, and the loop stops after it.
        if (so_recibo && registro_.nome != kNomeRecibo) return Resultado::Falhou;
        if (!descompactar_membro(pasta, so_recibo)) return Resultado::Falhou;
        restaurado += registro_.tamanho;
        if (so_recibo) break;
    }
    volume_.abandonar();
    // O cabeçalho não conta os membros, só os seus bytes: um conjunto que
    // termina antes do total perdeu membros inteiros (cortado entre dois, ou
    // logo depois do cabeçalho). Bytes além do total não dizem nada: há
    // conjuntos que deixam o registro do chamador fora dele. O recibo sozinho
    // não é o conjunto.
    if (!so_recibo && restaurado < total_) {
        mostrar_corrompido();
        return Resultado::Falhou;
    }
    return Resultado::Feito;
}

bool MotorCompressao::ler_registro() {
    std::vector<std::uint8_t> b(RegistroArquivo::tamanho_registro(leiaute()));
    int e = 0;
    if (volume_.ler(b.data(), b.size(), e) != b.size()) return false;
    std::optional<RegistroArquivo> r = RegistroArquivo::ler(b, leiaute());
    if (!r) return false;
    // O fim dos dados nunca fica antes do próprio registro (a leitura sempre
    // anda) nem depois do fim do volume (os dados estariam faltando).
    if (r->fim < volume_.posicao() || r->fim > tamanho_volume_) return false;
    registro_ = std::move(*r);
    return true;
}

bool MotorCompressao::proximo_volume() {
    volume_.abandonar();
    ++numero_;
    // The Midia prompts as needed, and on success the new volume's header replaces cabecalho_.
    return midia_->abrir_leitura(*this, numero_);
}

bool MotorCompressao::descompactar_membro(const Caminho& pasta, bool so_recibo) {
    // Um nome que deixaria a pasta, ou que um membro anterior já ocupou (este
    // tomaria o lugar dele), é dano no conjunto.
    if (!nome_de_membro_valido(registro_.nome) || !restaurados_.insert(registro_.nome).second) {
        mostrar_corrompido();
        return false;
    }
    // Outside receipt-only mode the whole remainder of the set is required. For example, total
    // 1000 with 300 restored requires 700 free bytes.
    const std::uint64_t a_gravar = so_recibo ? registro_.tamanho : total_ - std::min(total_, estado().feitos);
    while (espaco_livre(unidade_de(pasta)) < a_gravar) {
        if (!confirmar(textos::kEspacoInsuficiente.str(), Icon::Error)) return false;
    }
    const Unidade destino = unidade_de(pasta);
    livre_ = espaco_livre(destino);
    const Caminho arquivo = pasta.filho(registro_.nome);
    if (const int e = saida_.criar(destino.local / registro_.nome); e != 0) {
        mostrar_erro_arquivo(e, arquivo.texto());
        return false;
    }
    const bool declaracao = registro_.nome == kNomeDeclaracao;
    crc_ = 0xFFFFFFFFu;
    crc_todos_ = 0xFFFFFFFFu;
    deslocamento_ = 0;
    // The declaration skip applies only to KMRO sets on volume 1 whose header year is in the
    // ranges of ano_com_registro.
    pula_ = kmro_ && declaracao && numero_ == 1 && ano_com_registro(cabecalho_.ano) ? kRegistroDeclaracao : 0;
    const std::uint64_t tamanho = registro_.tamanho;
    if (tamanho > 0) {
        const unsigned r = codec::explode(&ler_cb<&MotorCompressao::ler_descompactando>,
                                            &gravar_cb<&MotorCompressao::gravar_descompactando>, *trabalho_, this);
        if (interrompido() || falha_) {
            saida_.abandonar();
            return false;
        }
        if (r != codec::kOk || corrompido_ || deslocamento_ != tamanho) {
            saida_.abandonar();
            mostrar_corrompido();
            return false;
        }
    }
    // A leitura segue depois dos dados deste membro, até onde o codec os tenha lido.
    if (volume_.posicionar(std::max(registro_.fim, volume_.posicao())) != 0) {
        saida_.abandonar();
        mostrar_corrompido();
        return false;
    }
    bool intacto = registro_.crc == ~crc_todos_;
    if (declaracao && kmro_) {
        // Um "DECLAR.TXT" confere pelo CRC sem o registro de cabeçalho ou
        // pelo de todos os bytes (conjuntos feitos a partir do registro do
        // chamador); só os caminhos "KMRO-2008-" o exigem.
        intacto = intacto || registro_.crc == ~crc_;
        crc_declaracao_ = intacto ? registro_.crc : ~crc_;
        // A mismatch is forgiven unless the volume path contains "KMRO-2008-", compared without
        // case.
        if (!intacto && !contem_sem_caixa(caminho_volume(numero_).texto(), "KMRO-2008-")) intacto = true;
    } else if (declaracao) {
        crc_declaracao_ = ~crc_todos_;
    }
    if (!intacto) {
        saida_.abandonar();
        if (!so_recibo) mostrar_corrompido();
        return false;
    }
    if (const int e = saida_.concluir(); e != 0) {
        mostrar_erro_arquivo(e, arquivo.texto());
        return false;
    }
    return true;
}

unsigned MotorCompressao::ler_descompactando(char* buffer, unsigned tamanho) {
    bombear_mensagens();
    if (parar()) return 0;
    // When this volume's piece is used up and the record marks it split, the member continues in
    // the next volume, whose first record must match the name and size.
    while (registro_.fim <= volume_.posicao()) {
        if (registro_.dividido == 0 || cabecalho_.continua == 0) return 0;
        // O membro segue no próximo volume, com um registro dele mesmo.
        const RegistroArquivo anterior = registro_;
        if (!proximo_volume()) {
            falha_ = true;
            return 0;
        }
        if (!ler_registro() || registro_.nome != anterior.nome || registro_.tamanho != anterior.tamanho) {
            corrompido_ = true;
            return 0;
        }
    }
    // Never reads past fim, so the codec sees only this member's bytes.
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(tamanho, registro_.fim - volume_.posicao()));
    int e = 0;
    const std::size_t lidos = volume_.ler(buffer, n, e);
    if (e != 0) {
        mostrar_erro_arquivo(e, caminho_volume(numero_).texto());
        falha_ = true;
        return 0;
    }
    return static_cast<unsigned>(lidos);
}

void MotorCompressao::gravar_descompactando(const char* buffer, unsigned tamanho) {
    if (parar()) return;
    // Output beyond the recorded size marks the set as corrupted instead of growing the file.
    if (deslocamento_ + tamanho > registro_.tamanho) {
        corrompido_ = true;
        return;
    }
    if (livre_ < tamanho) {
        mostrar_erro(textos::kDiscoCheio.str());
        marcar_erro();
        return;
    }
    if (const int e = saida_.gravar(buffer, tamanho); e != 0) {
        cancelar();
        marcar_erro();
        mostrar_erro_arquivo(e, saida_.caminho().string());
        return;
    }
    livre_ -= tamanho;
    crc_todos_ = crc_bruto(crc_todos_, buffer, tamanho);
    crc_ = crc_desde(crc_, buffer, tamanho, deslocamento_, pula_);
    deslocamento_ += tamanho;
    estado().feitos += tamanho;
    // For example, feitos=500 and total_=999 give 500*1000/1000/10 = 50 percent.
    avisar_progresso(static_cast<int>(std::min<std::uint64_t>(100, estado().feitos * 1000 / (total_ + 1) / 10)));
}

}  // namespace qnd::compressor
