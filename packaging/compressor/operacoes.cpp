/*
 * Carries out the library's operations. Each one builds a MotorCompressao or a KMRO variant, picks
 * a medium from the drive type of the destination (packing) or of the source (reading), and gives
 * the engine the base path and progress callback. It then runs compactar or descompactar and
 * copies the volume count and declaration CRC into the shared estado(). adiciona_arquivo fills
 * estado()'s file list, and each operation's guard empties it on exit, so files must be added
 * again before every packing.
 */
#include "packaging/compressor/operacoes.hpp"

#include "packaging/compressor/arquivo.hpp"
#include "packaging/compressor/caminhos.hpp"
#include "packaging/compressor/midia.hpp"
#include "packaging/compressor/motor.hpp"
#include "packaging/compressor/nome_membro.hpp"
#include "packaging/compressor/textos.hpp"
#include "platform/paths.hpp"
#include "platform/profile.hpp"
#include "platform/text/crc32.hpp"

#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>

namespace qnd::compressor {

namespace fs = std::filesystem;

namespace {

// Soft open-file limit that lib_main raises to when the current limit is lower.
constexpr rlim_t kArquivosAbertos = 50;
// Length of the 2008-form header record: the bytes taken from a caller's record, and the most read
// from the start of a declaration file.
constexpr std::size_t kRegistro2008 = 376;
// A declaration start shorter than this is refused before para_compressao is tried.
constexpr std::size_t kMinimoDeclaracao = 250;
constexpr std::uint64_t kMinimoRecibo = 32768;

// O motor de cada operação leva a lista consigo ao terminar: a próxima
// compressão enche a lista de novo.
class Operacao {
public:
    Operacao() { limpar_sinais(); }
    // The guard is a local, so the shared list is emptied on every exit path, early returns
    // included.
    ~Operacao() { estado().arquivos.clear(); }
    Operacao(const Operacao&) = delete;
    Operacao& operator=(const Operacao&) = delete;

    // Cancellation outranks the outcome: a run that finished but saw the cancel flag still reports
    // kCancelado.
    static int resultado(bool feito) {
        if (estado().cancelado) return kCancelado;
        return feito ? kFeito : kFalhou;
    }
};

bool vazio(const char* texto) { return texto == nullptr || texto[0] == '\0'; }

std::optional<Caminho> caminho_de(const char* texto) {
    if (vazio(texto)) return std::nullopt;
    return Caminho::ler(texto);
}

std::optional<Caminho> pasta_de(const char* texto) {
    if (vazio(texto)) return std::nullopt;
    return Caminho::ler_pasta(texto);
}

// A mídia de leitura pelo tipo da unidade da origem; nulo para os tipos que
// a operação não lê. `removivel` diz se os avisos nomeiam a unidade.
struct EscolhaLeitura {
    int disquete;          // tipos de unidade de cada mídia, -1 nenhum
    std::initializer_list<int> pasta;
    std::initializer_list<int> simples_removivel;
    std::initializer_list<int> simples_fixa;
};

// An empty list never matches, so {} switches that medium off.
bool um_de(int tipo, std::initializer_list<int> tipos) {
    for (const int t : tipos) {
        if (t == tipo) return true;
    }
    return false;
}

// Tests run floppy, folder, simple removable, simple fixed, so a type in two lists takes the
// first. Example: descomprimir passes {kRemovivel, {kFixa, kRemota}, {kCdRom}, {}}, so a CD-ROM
// source gets MidiaSimples with removivel true.
std::unique_ptr<Midia> midia_de_leitura(const Caminho& origem, const EscolhaLeitura& e) {
    const int tipo = unidade_de(origem).tipo;
    if (tipo == e.disquete) {
        estado().removivel = true;
        return std::make_unique<MidiaDisquete>(false);
    }
    if (um_de(tipo, e.pasta)) {
        estado().removivel = false;
        return std::make_unique<MidiaPasta>();
    }
    if (um_de(tipo, e.simples_removivel)) {
        estado().removivel = true;
        return std::make_unique<MidiaSimples>();
    }
    if (um_de(tipo, e.simples_fixa)) {
        estado().removivel = false;
        return std::make_unique<MidiaSimples>();
    }
    return nullptr;
}

// O que um leitor de conjuntos lê e para onde: a origem, a pasta de destino
// já preparada e a mídia da origem; nulo quando falta algum dos três.
struct Leitura {
    Caminho fonte;
    Caminho destino;
    std::unique_ptr<Midia> midia;
};

std::optional<Leitura> abrir_leitura(const char* origem, const char* pasta, const EscolhaLeitura& escolha) {
    std::optional<Caminho> destino = pasta_de(pasta);
    std::optional<Caminho> fonte = caminho_de(origem);
    // preparar_destino runs only when both texts parsed, and before the drive type is checked, so
    // an unlisted source type returns nullopt after the destination was prepared.
    if (!destino || !fonte || !preparar_destino(*destino, false)) return std::nullopt;
    std::unique_ptr<Midia> midia = midia_de_leitura(*fonte, escolha);
    if (!midia) return std::nullopt;
    return Leitura{std::move(*fonte), std::move(*destino), std::move(midia)};
}

// O motor passa a ler da mídia da leitura, com os nomes relativos à origem.
void entregar(MotorCompressao& motor, Leitura& leitura, Progresso progresso) {
    motor.definir_midia(std::move(leitura.midia));
    motor.definir_base(leitura.fonte);
    instalar_progresso(progresso);
}

// O que uma compressão grava e onde: a lista dada (não vazia) e o destino já
// preparado; nulo depois de dizer o que falta.
struct Gravacao {
    std::vector<std::string> lista;
    Caminho alvo;
};

std::optional<Gravacao> abrir_gravacao(const char* destino) {
    // Copied, so the guard clearing estado().arquivos leaves this list intact for the operation.
    std::vector<std::string> lista = estado().arquivos;
    if (lista.empty()) {
        mostrar_erro(textos::kNenhumArquivo.str());
        return std::nullopt;
    }
    std::optional<Caminho> alvo = caminho_de(destino);
    if (!alvo || !preparar_destino(*alvo, true)) return std::nullopt;
    return Gravacao{std::move(lista), std::move(*alvo)};
}

// O membro de um arquivo da lista, com o seu tamanho; o arquivo tem de abrir.
std::optional<MembroCompressao> membro_de(const std::string& texto) {
    // The stored name is the upper-cased last segment and the size comes from the opened file; no
    // local form, or a file that will not open, yields nullopt.
    std::optional<Caminho> c = Caminho::ler(texto);
    if (!c) return std::nullopt;
    MembroCompressao m;
    m.origem = *c;
    m.local = c->local();
    m.nome = paths::upper_copy(c->nome());
    Arquivo a;
    if (m.local.empty() || a.abrir_leitura(m.local) != 0) return std::nullopt;
    m.tamanho_arquivo = a.tamanho();
    return m;
}

std::vector<std::uint8_t> inicio_de(const fs::path& arquivo, std::size_t n) {
    std::vector<std::uint8_t> b(n);
    Arquivo a;
    int e = 0;
    // Empty when the file will not open; otherwise cut to the count ler returns, so a file shorter
    // than n gives fewer bytes.
    if (a.abrir_leitura(arquivo) != 0) return {};
    b.resize(a.ler(b.data(), b.size(), e));
    return b;
}

// O recibo da declaração precisa dizer o número dela.
bool recibo_valido(const MembroCompressao& recibo) {
    char numero[31];
    // The default "ERRO" stands for a missing NR_DECLAR key in section Declarante.
    profile::get_string(recibo.local, "Declarante", "NR_DECLAR", "ERRO", numero, sizeof numero);
    return std::strcmp(numero, "ERRO") != 0;
}

// O texto do chamador com o último segmento trocado por `nome`, nos seus
// próprios separadores.
std::string com_outro_nome(std::string_view texto, std::string_view nome) {
    // Keeps the text up to the last '/' or '\': "A:\DIR\X.DEC" with "Y.DEC" gives "A:\DIR\Y.DEC";
    // "X.DEC" becomes just "Y.DEC".
    const std::size_t barra = texto.find_last_of("/\\");
    return std::string(texto.substr(0, barra == std::string_view::npos ? 0 : barra + 1)) + std::string(nome);
}

// Shared by both KMRO packers. A non-null registro picks MotorCompressaoKmroCabecalho, whose CRC
// covers every byte, with the header from the caller; a null one picks MotorCompressaoKmro, with
// the header read from prefixo followed by the declaration file.
int comprimir_kmro_de(char* destino, Progresso progresso, const char* registro,
                      const std::vector<std::uint8_t>& prefixo) {
    const Operacao operacao;
    estado().volumes = 1;
    estado().modo_registro = registro != nullptr;
    std::unique_ptr<MotorCompressao> motor;
    if (registro != nullptr) {
        motor = std::make_unique<MotorCompressaoKmroCabecalho>();
    } else {
        motor = std::make_unique<MotorCompressaoKmro>();
    }
    instalar_progresso(progresso);

    const std::optional<Gravacao> gravacao = abrir_gravacao(destino);
    if (!gravacao) return kFalhou;
    const std::vector<std::string>& lista = gravacao->lista;
    const Caminho& alvo = gravacao->alvo;
    const Unidade unidade = unidade_de(alvo);
    // Removable drives where a_ou_b() holds get the diskette medium; other removable, fixed or
    // remote drives get MidiaSimples; other types fail with no message here.
    if (unidade.tipo == kRemovivel && unidade.a_ou_b()) {
        motor->definir_midia(std::make_unique<MidiaDisquete>(true));
    } else if (um_de(unidade.tipo, {kRemovivel, kFixa, kRemota})) {
        motor->definir_midia(std::make_unique<MidiaSimples>());
    } else {
        return kFalhou;
    }
    // Set for every KMRO destination, fixed disks included, unlike comprimir.
    estado().removivel = true;

    const std::optional<Caminho> primeiro = Caminho::ler(lista.front());
    if (!primeiro || !paths::iequals(primeiro->nome(), kNomeRecibo)) {
        mostrar_erro(textos::kNenhumKmro.str());
        return kFalhou;
    }
    // O recibo e a declaração, nesta ordem, e nada mais.
    std::optional<MembroCompressao> recibo = membro_de(lista.front());
    // Exactly two entries are required: with one or three, declaracao stays nullopt and the same
    // message is shown.
    std::optional<MembroCompressao> declaracao = lista.size() == 2 ? membro_de(lista[1]) : std::nullopt;
    if (!recibo || !recibo_valido(*recibo) || !declaracao) {
        mostrar_erro(textos::kArquivoNaoEncontradoOuCorrompido.str());
        return kFalhou;
    }
    recibo->nome = kNomeRecibo;
    declaracao->nome = kNomeDeclaracao;
    declaracao->declaracao = true;

    std::optional<RegistroCabecalhoKmro> cabecalho;
    if (registro != nullptr) {
        // registro must point to at least 376 readable bytes. de_2008 sees the record unchanged,
        // while the prefix copy gets blank and zero at bytes 99 and 100, the change trocar_99_100
        // asks of the file bytes in the other branch.
        const std::span<const std::uint8_t, kRegistro2008> r(reinterpret_cast<const std::uint8_t*>(registro),
                                                             kRegistro2008);
        cabecalho = RegistroCabecalhoKmro::de_2008(r);
        declaracao->prefixo.assign(r.begin(), r.end());
        declaracao->prefixo[99] = ' ';
        declaracao->prefixo[100] = 0;
    } else {
        // A declaração começa com o seu registro de cabeçalho: o do chamador,
        // à frente dos bytes do arquivo, ou o do próprio arquivo.
        std::vector<std::uint8_t> inicio = prefixo;
        // inicio is the prefix (0 or 376 bytes) plus up to 376 file bytes, cut to 376: with a
        // prefix it is the prefix alone; without one, a 200-byte file gives 200, below 250, and
        // fails.
        const std::vector<std::uint8_t> arquivo = inicio_de(declaracao->local, kRegistro2008);
        inicio.insert(inicio.end(), arquivo.begin(), arquivo.end());
        if (inicio.size() > kRegistro2008) inicio.resize(kRegistro2008);
        if (inicio.size() >= kMinimoDeclaracao) cabecalho = RegistroCabecalhoKmro::para_compressao(inicio);
        if (!cabecalho) {
            mostrar_erro(textos::kArquivoNaoEncontradoOuCorrompido.str());
            return kFalhou;
        }
        declaracao->prefixo = prefixo;
        // The swap applies when a prefix was given or when the source file itself is named
        // DECLAR.TXT; any other file name keeps its bytes 99 and 100.
        declaracao->trocar_99_100 = !prefixo.empty() || paths::iequals(declaracao->origem.nome(), kNomeDeclaracao);
    }
    // Set before compactar, since each KMRO volume begins with a copy of this record.
    motor->registro_kmro() = std::move(cabecalho);
    motor->definir_base(alvo);

    // Receipt first, as descompactar with so_recibo requires; these are copies, and recibo->local
    // is still used below.
    std::vector<MembroCompressao> membros{*recibo, *declaracao};
    const bool compactado = motor->compactar(membros);
    // Stored even when packing failed or was cancelled.
    estado().volumes = motor->volumes_gravados();
    estado().crc_declaracao = motor->crc_declaracao();
    if (!compactado) return Operacao::resultado(false);
    avisar_progresso(100);

    // O volume 1 recebe de volta os bytes guardados e, na forma de 2008, os
    // campos de controle do conjunto.
    const int volumes = estado().volumes;
    if (!motor->midia().reabrir_primeiro(*motor, volumes)) return Operacao::resultado(false);
    RegistroCabecalhoKmro& final = *motor->registro_kmro();
    const std::string nome_primeiro = volumes > 1 ? nome_de_volume(alvo.nome(), 1) : alvo.nome();
    // '1' marks a set of several volumes, '0' a single one; completar gets the CRC, count and
    // final name of volume 1.
    final.situacao(volumes > 1 ? '1' : '0');
    final.restaurar();
    final.completar(estado().crc_declaracao, volumes, nome_primeiro);
    Arquivo& volume = motor->arquivo();
    // Rewritten at offset 0, where a KMRO volume starts with its record copy; on any error the
    // file is abandoned.
    int e = volume.posicionar(0);
    if (e == 0) e = volume.gravar(final.bytes().data(), final.bytes().size());
    if (e == 0) e = volume.concluir();
    if (e != 0) {
        volume.abandonar();
        mostrar_erro_arquivo(e, alvo.texto());
        return Operacao::resultado(false);
    }
    // The first volume was written under the given name and is renamed; the caller's buffer
    // changes only when the new text is no longer, so it and its terminator fit.
    if (volumes > 1) {
        const Caminho renomeado = alvo.com_nome(nome_primeiro);
        std::error_code ec;
        fs::rename(alvo.local(), renomeado.local(), ec);
        if (ec) {
            mostrar_erro_arquivo(ec.value(), renomeado.texto());
            return Operacao::resultado(false);
        }
        const std::string novo = com_outro_nome(destino, nome_primeiro);
        if (novo.size() <= std::strlen(destino)) std::memcpy(destino, novo.c_str(), novo.size() + 1);
    }
    // Written after packing, so the RECIBO.INI inside the set keeps earlier values, which
    // descomprimir_recibo_kmro rewrites from header fields. Either failure is reported as EACCES.
    const bool gravado = profile::write_string(recibo->local, "Declaracao", "Volumes", std::to_string(volumes)) &&
                         profile::write_string(recibo->local, "Declaracao", "HASH_DECL",
                                               crc_text(estado().crc_declaracao));
    if (!gravado) {
        mostrar_erro_arquivo(EACCES, recibo->origem.texto());
        return Operacao::resultado(false);
    }
    return Operacao::resultado(true);
}

}  // namespace

int lib_main() {
    // Só sobe o limite de arquivos abertos, nunca o baixa.
    rlimit limite{};
    // Example: soft 20, hard 1024 gives 50; soft 20, hard 40 gives 40; an infinite hard limit
    // gives 50. A setrlimit failure is ignored.
    if (::getrlimit(RLIMIT_NOFILE, &limite) == 0 && limite.rlim_cur < kArquivosAbertos) {
        limite.rlim_cur = limite.rlim_max == RLIM_INFINITY ? kArquivosAbertos
                                                           : std::min(kArquivosAbertos, limite.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &limite);
    }
    return 1;
}

int adiciona_arquivo(const char* caminho) {
    const std::optional<Caminho> c = caminho_de(caminho);
    if (!c) return 0;
    // O nome com que o membro é gravado: um que não cabe no registro do
    // arquivo, que o leitor não restauraria, ou que outro arquivo da lista já
    // tem (um tomaria o lugar do outro ao descomprimir) não entra.
    const std::string nome = paths::upper_copy(c->nome());
    // Compared upper-cased, so "a.txt" and "A.TXT" collide; dereferencing Caminho::ler relies on
    // each listed text having parsed when added.
    if (nome.size() > kMaximoNome || !nome_de_membro_valido(nome)) return 0;
    for (const std::string& listado : estado().arquivos) {
        if (paths::upper_copy(Caminho::ler(listado)->nome()) == nome) return 0;
    }
    estado().arquivos.emplace_back(caminho);
    return 1;
}

std::uint32_t calcula_crc32(const unsigned char* dados, const int* tamanho, const int* crc) {
    // A null crc starts from 0; null data, null length or a length of zero or less return the
    // start value untouched.
    const auto inicial = static_cast<std::uint32_t>(crc != nullptr ? *crc : 0);
    if (dados == nullptr || tamanho == nullptr || *tamanho <= 0) return inicial;
    return crc_bruto(inicial, dados, static_cast<std::size_t>(*tamanho));
}

int comprimir(const char* destino, Progresso progresso) {
    const Operacao operacao;
    MotorCompressao motor;
    const std::optional<Gravacao> gravacao = abrir_gravacao(destino);
    if (!gravacao) return kFalhou;
    const std::vector<std::string>& lista = gravacao->lista;
    const Caminho& alvo = gravacao->alvo;
    const int tipo = unidade_de(alvo).tipo;
    // Every removable drive gets MidiaDisquete(false), with no a_ou_b check; fixed or remote
    // drives get MidiaPasta.
    if (tipo == kRemovivel) {
        motor.definir_midia(std::make_unique<MidiaDisquete>(false));
        estado().removivel = true;
    } else if (tipo == kFixa || tipo == kRemota) {
        motor.definir_midia(std::make_unique<MidiaPasta>());
        estado().removivel = false;
    } else {
        return kFalhou;
    }
    instalar_progresso(progresso);
    std::vector<MembroCompressao> membros;
    for (const std::string& texto : lista) {
        std::optional<MembroCompressao> m = membro_de(texto);
        // The first entry that does not open stops the whole run.
        if (!m) {
            mostrar_erro(textos::kArquivoNaoEncontrado.str());
            return kFalhou;
        }
        membros.push_back(std::move(*m));
    }
    motor.definir_base(alvo);
    const bool feito = motor.compactar(membros);
    estado().volumes = motor.volumes_gravados();
    if (feito) avisar_progresso(100);
    return Operacao::resultado(feito);
}

int descomprimir(const char* origem, const char* pasta, Progresso progresso) {
    const Operacao operacao;
    MotorCompressao motor;
    // The plain engine's ConjuntoAntigo counts as failure here.
    std::optional<Leitura> leitura = abrir_leitura(origem, pasta, {kRemovivel, {kFixa, kRemota}, {kCdRom}, {}});
    if (!leitura) return kFalhou;
    entregar(motor, *leitura, progresso);
    const bool feito = motor.descompactar(leitura->destino, false) == MotorCompressao::Resultado::Feito;
    estado().volumes = motor.volumes_lidos();
    estado().crc_declaracao = motor.crc_declaracao();
    if (feito) avisar_progresso(100);
    return Operacao::resultado(feito);
}

int comprimir_kmro(char* destino, Progresso progresso, const char* registro) {
    return comprimir_kmro_de(destino, progresso, registro, {});
}

int comprimir_kmro_sem_cabecalho(char* destino, Progresso progresso, const char* registro) {
    // A declaração que vai para o conjunto é o registro dado seguido do
    // arquivo da lista: nenhum arquivo do chamador é criado nem trocado.
    std::vector<std::uint8_t> prefixo;
    // A null registro leaves prefixo empty, making this identical to comprimir_kmro with a null
    // record.
    if (registro != nullptr) prefixo.assign(registro, registro + kRegistro2008);
    return comprimir_kmro_de(destino, progresso, nullptr, prefixo);
}

int descomprimir_kmro(const char* origem, const char* pasta, Progresso progresso) {
    bool antigo = false;
    int resultado = kFalhou;
    {
        const Operacao operacao;
        MotorCompressaoKmro motor;
        std::optional<Leitura> leitura =
            abrir_leitura(origem, pasta, {kRemovivel, {kFixa, kRemota}, {kSemRaiz, kCdRom, 0}, {}});
        if (!leitura) return kFalhou;
        entregar(motor, *leitura, progresso);
        const MotorCompressao::Resultado r = motor.descompactar(leitura->destino, false);
        estado().volumes = motor.volumes_lidos();
        estado().crc_declaracao = motor.crc_declaracao();
        antigo = r == MotorCompressao::Resultado::ConjuntoAntigo;
        if (r == MotorCompressao::Resultado::Falhou) marcar_erro();
        if (r == MotorCompressao::Resultado::Feito) avisar_progresso(100);
        resultado = Operacao::resultado(r == MotorCompressao::Resultado::Feito);
    }
    if (!antigo) return resultado;
    // Os conjuntos das gerações anteriores são do seu próprio leitor.
    switch (descomprimir_legado(origem, pasta, 1)) {
        case 0: return estado().cancelado ? kCancelado : kFeito;
        case 105: return kCancelado;
        default: return estado().cancelado ? kCancelado : kFalhou;
    }
}

int descomprimir_recibo_kmro(const char* origem, const char* pasta, Progresso progresso) {
    const Operacao operacao;
    MotorCompressaoKmro motor;
    std::optional<Leitura> leitura = abrir_leitura(origem, pasta, {kRemovivel, {kFixa, kRemota}, {kCdRom}, {}});
    if (!leitura) return kFalhou;
    const Caminho& destino = leitura->destino;
    const Unidade alvo = unidade_de(destino);
    // Checked before the engine gets the medium; removable destinations skip the check.
    if (alvo.tipo != kRemovivel && espaco_livre(alvo) < kMinimoRecibo) {
        mostrar_erro(textos::kEspacoInsuficiente.str());
        return kFalhou;
    }
    entregar(motor, *leitura, progresso);
    if (motor.descompactar(destino, true) != MotorCompressao::Resultado::Feito) return Operacao::resultado(false);
    avisar_progresso(100);
    const std::optional<RegistroCabecalhoKmro>& cabecalho = motor.registro_kmro();
    estado().volumes = motor.volumes_lidos();
    // The count comes from 4 characters at offset 357, replacing the volumes read, and the hash
    // from 10 at offset 101: "0003" gives 3, and atoi gives 0 for non-digits.
    if (cabecalho && cabecalho->tem_campos_de_controle()) {
        const auto b = cabecalho->bytes();
        const std::string volumes(reinterpret_cast<const char*>(b.data()) + 357, 4);
        const std::string hash(reinterpret_cast<const char*>(b.data()) + 101, 10);
        estado().volumes = std::atoi(volumes.c_str());
        const fs::path recibo = destino.local() / "recibo.ini";
        if (!profile::write_string(recibo, "Declaracao", "Volumes", std::to_string(estado().volumes)) ||
            !profile::write_string(recibo, "Declaracao", "HASH_DECL", hash)) {
            mostrar_erro_arquivo(EACCES, destino.filho("recibo.ini").texto());
            return Operacao::resultado(false);
        }
    }
    return Operacao::resultado(true);
}

int validacao(const char* origem, const char* destino, char* crc1, char* crc2, char* codigo) {
    int resultado = 1;
    {
        const Operacao operacao;
        MotorCompressaoKmro motor;
        const std::optional<Caminho> fonte = caminho_de(origem);
        const std::optional<Caminho> alvo = caminho_de(destino);
        std::unique_ptr<Midia> midia;
        if (fonte && alvo && preparar_destino(*alvo, true)) {
            // No folder medium: fixed and remote sources read as simple fixed media.
            midia = midia_de_leitura(*fonte, {kRemovivel, {}, {kCdRom}, {kFixa, kRemota}});
        }
        if (midia) {
            motor.definir_midia(std::move(midia));
            motor.definir_base(*fonte);
            if (motor.descompactar(alvo->pasta(), false) == MotorCompressao::Resultado::Feito) {
                avisar_progresso(100);
                estado().volumes = motor.volumes_lidos();
                estado().crc_declaracao = motor.crc_declaracao();
                const std::string texto = crc_text(estado().crc_declaracao);
                if (crc1 != nullptr) std::memcpy(crc1, texto.c_str(), 11);
                if (crc2 != nullptr) std::memcpy(crc2, texto.c_str(), 11);
                // A relative path, resolved against the process's current directory.
                profile::write_string("recibo.ini", "Declaracao", "Volumes", std::to_string(estado().volumes));
                std::error_code ec;
                // The set is unpacked into destino's folder, then its DECLAR.TXT takes destino's
                // name.
                fs::rename(alvo->pasta().filho(kNomeDeclaracao).local(), alvo->local(), ec);
                if (ec) {
                    mostrar_erro_arquivo(ec.value(), alvo->pasta().filho(kNomeDeclaracao).texto());
                } else {
                    // Called only for sets of more than one volume, after the rename succeeded.
                    if (estado().volumes > 1) motor.midia().pedir_primeiro(motor);
                    if (codigo != nullptr) std::strcpy(codigo, "0");
                    resultado = 0;
                }
            }
        }
    }
    estado().progresso = nullptr;
    // Cancellation overrides even a successful check: codigo "5016" and result 8.
    if (estado().cancelado) {
        if (codigo != nullptr) std::strcpy(codigo, "5016");
        return 8;
    }
    if (resultado == 1 && codigo != nullptr) std::strcpy(codigo, "1");
    return resultado;
}

}  // namespace qnd::compressor
