#include "transmission/pedido_tabela.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>

#include "platform/atomic_file.hpp"
#include "platform/errors.hpp"

namespace kv {

namespace {

namespace fs = std::filesystem;

constexpr int kCancelado = 2000;
constexpr std::size_t kBloco = 8192;
constexpr long kEsperaConexao = 60;      // seconds
constexpr long kEsperaSemDados = 60;     // seconds without a byte: the host is gone

// Internet error numbers, as the platform's Internet services numbered them.
constexpr int kErroTempo = 12002;
constexpr int kErroInterno = 12004;
constexpr int kErroUrl = 12005;
constexpr int kErroEsquema = 12006;
constexpr int kErroNome = 12007;
constexpr int kErroConectar = 12029;
constexpr int kErroAbortada = 12030;
constexpr int kErroReiniciada = 12031;
constexpr int kErroResposta = 12152;
constexpr int kErroRedirecionar = 12156;
constexpr int kErroSeguranca = 12157;
constexpr int kSemMemoria = 8;

int causa_arquivo(int erro) {
    // Creating a file: a missing entry is a missing folder on the way.
    if (erro == ENOENT) return static_cast<int>(qnd::FileCause::BadPath);
    return static_cast<int>(qnd::file_cause_from_errno(erro));
}

struct CurlFree {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistFree {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// The new table, written beside the old one and put in its place only once
// whole (the platform's atomic replace: a run killed halfway leaves a
// temporary that the next download of the table removes).
class ArquivoTemporario {
public:
    explicit ArquivoTemporario(const fs::path& destino) : arquivo_(destino, qnd::NewFileMode::KeepExisting) {
        // The new table keeps the old one's permissions; a first one is 0644.
        struct stat st {};
        const bool havia = ::stat(destino.c_str(), &st) == 0;
        if (!arquivo_.open() || (!havia && ::fchmod(::fileno(arquivo_.stream()), 0644) != 0)) {
            erro_ = arquivo_.error() != 0 ? arquivo_.error() : errno;
            arquivo_.abandon();
        }
    }
    ArquivoTemporario(const ArquivoTemporario&) = delete;
    ArquivoTemporario& operator=(const ArquivoTemporario&) = delete;

    bool aberto() const { return erro_ == 0; }
    int erro() const { return erro_ != 0 ? erro_ : arquivo_.error(); }

    bool escrever(const char* p, std::size_t n) {
        if (arquivo_.write(p, n)) return true;
        erro_ = arquivo_.error();
        return false;
    }

    // Makes the written bytes durable and moves them over the table; the
    // table is replaced even when only its folder's flush failed.
    bool substituir() {
        if (arquivo_.commit() || arquivo_.replaced()) return true;
        erro_ = arquivo_.error();
        return false;
    }

private:
    qnd::AtomicFile arquivo_;
    int erro_ = 0;
};

struct Transferencia {
    CURL* curl;
    ArquivoTemporario* arquivo;
    std::atomic<int>* estado;
    const PedidoTabelaCodigos::Progresso* progresso;
    std::int64_t feito = 0;
    bool falha_escrita = false;
};

std::size_t ao_receber(char* dados, std::size_t, std::size_t n, void* contexto) {
    auto* t = static_cast<Transferencia*>(contexto);
    if (t->estado->load() == kPedidoCancelado) return 0;
    long status = 0;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
    // Only a 200 answer's body is the table.
    if (status != 200) return n;
    if (!t->arquivo->escrever(dados, n)) {
        t->falha_escrita = true;
        return 0;
    }
    t->feito += static_cast<std::int64_t>(n);
    curl_off_t total = -1;
    curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
    if (*t->progresso) (*t->progresso)(total > 0 ? total : 0, t->feito);
    return n;
}

int ao_progredir(void* contexto, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transferencia*>(contexto);
    return t->estado->load() == kPedidoCancelado ? 1 : 0;
}

}  // namespace

bool iniciar_curl() {
    static const bool kPronto = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return kPronto;
}

int erro_internet(int codigo_curl) {
    switch (static_cast<CURLcode>(codigo_curl)) {
    case CURLE_OPERATION_TIMEDOUT: return kErroTempo;
    case CURLE_URL_MALFORMAT: return kErroUrl;
    case CURLE_UNSUPPORTED_PROTOCOL: return kErroEsquema;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return kErroNome;
    case CURLE_COULDNT_CONNECT: return kErroConectar;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING: return kErroAbortada;
    case CURLE_SEND_ERROR: return kErroReiniciada;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING: return kErroResposta;
    case CURLE_TOO_MANY_REDIRECTS: return kErroRedirecionar;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE: return kErroSeguranca;
    case CURLE_OUT_OF_MEMORY: return kSemMemoria;
    default: return kErroInterno;
    }
}

std::string PedidoTabelaCodigos::url() const {
    std::string nome = nome_remoto;
    std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
    if (curl) {
        // The name is one path segment: '/', '?' and the like travel escaped.
        char* escapado = curl_easy_escape(curl.get(), nome_remoto.data(), static_cast<int>(nome_remoto.size()));
        if (escapado != nullptr) {
            nome = escapado;
            curl_free(escapado);
        }
    }
    return "http://" + servidor_web + "/publico/korvane/" + nome;
}

int PedidoTabelaCodigos::executar(std::atomic<int>& estado, const Progresso& progresso) const {
    // Escaping keeps dots as they are, and a name of dots alone, or none,
    // names the folder or its parent: never a table.
    if (nome_remoto.find_first_not_of('.') == std::string::npos && nome_remoto.size() <= 2) return kErroUrl;
    ArquivoTemporario arquivo{fs::path(caminho_local)};
    if (!arquivo.aberto()) return causa_arquivo(arquivo.erro());

    std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
    if (!curl) return kErroInterno;
    std::unique_ptr<curl_slist, SlistFree> cabecalhos;
    for (const char* h : {"Accept: */*", "Pragma: no-cache", "Cache-Control: no-cache"}) {
        curl_slist* l = curl_slist_append(cabecalhos.get(), h);
        if (l == nullptr) return kSemMemoria;
        (void)cabecalhos.release();
        cabecalhos.reset(l);
    }

    Transferencia t{curl.get(), &arquivo, &estado, &progresso};
    const std::string endereco = url();
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, endereco.c_str());
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Korvane32");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, cabecalhos.get());
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kEsperaConexao);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, kEsperaSemDados);
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, static_cast<long>(kBloco));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, ao_receber);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, ao_progredir);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);

    const CURLcode r = curl_easy_perform(c);
    if (estado.load() == kPedidoCancelado) return kCancelado;
    if (t.falha_escrita) return causa_arquivo(arquivo.erro());
    if (r != CURLE_OK) return erro_internet(r);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status == 0) return kErroResposta;
    if (status != 200) return static_cast<int>(status);

    // From here on a cancel no longer counts: the table is being replaced.
    int correndo = kPedidoCorrendo;
    if (!estado.compare_exchange_strong(correndo, kPedidoConcluindo)) return kCancelado;
    if (!arquivo.substituir()) return causa_arquivo(arquivo.erro());
    return 200;
}

}  // namespace kv
