/*
 * Runs the dialogue with the user around the volumes of a set, one Midia subclass per kind of
 * medium. Reading goes through abrir_com_avisos. It asks MotorCompressao::tentar_abrir for volume
 * n and, by the Abertura result, stops, asks for the volume again or warns that it is out of
 * sequence. Each subclass decides, through desiste_sem_volume and mostrar_sem_volume, whether a
 * missing volume ends the read. Writing goes through criar: the floppy variant loops over a write
 * test, leftover cleanup, emptiness, overwrite and free-space checks before it creates the file,
 * while folder and simple targets create it once through criar_em_pasta.
 */
#include "packaging/compressor/midia.hpp"

#include "packaging/compressor/estado.hpp"
#include "packaging/compressor/textos.hpp"
#include "platform/atomic_file.hpp"
#include "platform/leftovers.hpp"
#include "platform/text/fill.hpp"

#include <cerrno>
#include <system_error>

namespace qnd::compressor {

namespace fs = std::filesystem;

namespace {

// A floppy whose free space is at most this many bytes is refused with the insufficient-space
// message, and the user is asked again.
constexpr std::uint64_t kMinimoDisquete = 32767;

// The drive name shown in prompts is the path's own label when it has one, otherwise the name of
// the drive unidade_de finds for it.
std::string nome_unidade(const Caminho& c) {
    return c.rotulo().empty() ? unidade_de(c).nome() : c.rotulo();
}

// Fills the volume number into the insert-volume model, then replaces its "%c:" slot with the name
// from nome_unidade.
std::string texto_insira(const Caminho& volume, int numero) {
    return trocar(fill_model(textos::kInsiraVolume.view(), {numero}), "%c:", nome_unidade(volume));
}

std::string texto_copie(const Caminho& volume, int numero) {
    return fill_model(textos::kCopieVolume.view(), {numero, volume.pasta().texto()});
}

// True when the drive has no mounted volume or its root lists no entry. An error opening the root
// also leaves the iterator at its end, so an unreadable root counts as empty.
bool vazio(const Unidade& u) {
    std::error_code ec;
    if (!u.volume) return true;
    return fs::directory_iterator(u.volume->root, ec) == fs::directory_iterator();
}

// On Yes, removes the existing file so the caller can create it afresh; removal errors are
// ignored. false means the user declined and nothing was touched.
bool sobrescrever(const Caminho& c, const fs::path& local) {
    const std::string texto = fill_model(textos::kSobrescrever.view(), {c.texto()});
    if (perguntar(texto, Buttons::YesNo, Icon::Information) != IDYES) return false;
    std::error_code ec;
    fs::remove(local, ec);
    return true;
}

}  // namespace

// The wording follows estado().removivel, not the Midia subclass: removable media get "insert",
// other media get "copy" together with the volume's folder.
bool Midia::pedir_volume(const MotorCompressao& motor, int numero) {
    const Caminho volume = motor.caminho_volume(numero);
    const std::string texto = estado().removivel ? texto_insira(volume, numero) : texto_copie(volume, numero);
    return confirmar(texto, Icon::Information);
}

bool Midia::aviso_fora_de_sequencia(int numero) {
    return confirmar(fill_model(textos::kForaDeSequencia.view(), {numero}), Icon::Error);
}

bool Midia::abrir_com_avisos(MotorCompressao& motor, int numero, bool pedir_antes) {
    bool pedir = pedir_antes;
    for (;;) {
        // After the first pass `pedir` is true, so every retry prompts first, and Cancel on that
        // prompt is the only way out of a retry.
        if (pedir && !pedir_volume(motor, numero)) return false;
        pedir = true;
        int erro = 0;
        switch (motor.tentar_abrir(numero, erro)) {
            case MotorCompressao::Abertura::Aberto:
            case MotorCompressao::Abertura::ConjuntoAntigo:
                return true;
            case MotorCompressao::Abertura::NaoAbre:
                // On a floppy a missing volume never ends the read here. For a MidiaPasta of a
                // non-KMRO set, volume 2 missing shows the file error and stops; in a KMRO set the
                // loop asks for it again.
                if (!disquete() && desiste_sem_volume(motor, numero)) {
                    mostrar_sem_volume(erro, motor.caminho_volume(numero));
                    return false;
                }
                break;
            case MotorCompressao::Abertura::Invalido:
                // Um volume que não é do formato é tido como ausente; sem
                // ninguém a quem pedir outro, o conjunto está corrompido.
                if (!disquete() && numero == 1) {
                    mostrar_erro(textos::kCorrompido.str());
                    return false;
                }
                break;
            case MotorCompressao::Abertura::ForaDeSequencia:
                // In a KMRO set a volume with the wrong number is simply asked for again.
                // Otherwise the user is warned and, on confirmation, the same volume is retried
                // without the insert prompt.
                if (!motor.kmro()) {
                    if (!aviso_fora_de_sequencia(numero)) return false;
                    pedir = false;
                }
                break;
        }
    }
}

// A single volume gets one attempt, and each failure becomes an error message with no prompting.
// With several volumes, a floppy prompts before the first attempt while other media try directly.
bool Midia::reabrir_primeiro(MotorCompressao& motor, int volumes) {
    const Caminho primeiro = motor.caminho_volume(1);
    if (volumes <= 1) {
        int erro = 0;
        switch (motor.tentar_reabrir(1, erro)) {
            case MotorCompressao::Abertura::Aberto: return true;
            case MotorCompressao::Abertura::NaoAbre: mostrar_erro_arquivo(erro, primeiro.texto()); return false;
            default: mostrar_erro(textos::kCorrompido.str()); return false;
        }
    }
    bool pedir = disquete();
    for (;;) {
        if (pedir && !pedir_volume(motor, 1)) return false;
        pedir = true;
        // On a floppy the drive must pass a write test before volume 1 is reopened for rewriting;
        // if it fails, the user is asked to check the disk and the loop repeats.
        if (disquete() && !teste_gravacao(unidade_de(primeiro.pasta()))) {
            if (!confirmar(textos::kVerifiqueDisquete.str(), Icon::Error)) return false;
            continue;
        }
        int erro = 0;
        switch (motor.tentar_reabrir(1, erro)) {
            case MotorCompressao::Abertura::Aberto:
                return true;
            case MotorCompressao::Abertura::ForaDeSequencia:
                if (!aviso_fora_de_sequencia(1)) return false;
                pedir = false;
                break;
            // Any other result, such as Invalido or NaoAbre, asks the user to check the disk and
            // retries.
            default:
                if (!confirmar(textos::kVerifiqueDisquete.str(), Icon::Error)) return false;
                break;
        }
    }
}

// Loops until volume 1's local file opens for reading. It prompts before the first try only on
// floppies, and before every retry on every medium. An empty local path never opens, so then only
// Cancel ends the loop.
bool Midia::pedir_primeiro(MotorCompressao& motor) {
    const Caminho primeiro = motor.caminho_volume(1);
    bool pedir = disquete();
    for (;;) {
        if (pedir && !confirmar(texto_insira(primeiro, 1), Icon::Information)) return false;
        pedir = true;
        Arquivo a;
        const fs::path local = primeiro.local();
        if (!local.empty() && a.abrir_leitura(local) == 0) return true;
    }
}

bool MidiaDisquete::criar(MotorCompressao& motor, int numero) {
    // Volume 1 is tried without a prompt, and later volumes prompt first. Declining to overwrite
    // an existing file does not cancel: it loops back to the insert prompt.
    bool pedir = numero > 1;
    for (;;) {
        const Caminho c = motor.caminho_volume(numero);
        if (pedir && !confirmar(texto_insira(c, numero), Icon::Information)) return false;
        pedir = true;
        if (!teste_gravacao(unidade_de(c.pasta()))) {
            if (!confirmar(textos::kVerifiqueDisquete.str(), Icon::Error)) return false;
            continue;
        }
        const Unidade u = unidade_de(c);
        // O volume pela metade que uma gravação interrompida deixou não faz
        // o disquete parecer ocupado.
        const std::string nome = c.nome();
        remove_abandoned(
            u.local.parent_path(), [&](std::string_view n) { return is_temporary_of(n, nome); },
            LeftoverKind::FilesAndFolders);
        // The emptiness test runs only when the medium was built requiring an empty disk.
        if (exige_vazio_ && !vazio(u)) {
            if (!confirmar(textos::kDisqueteVazio.str(), Icon::Error)) return false;
            continue;
        }
        std::error_code ec;
        if (fs::exists(u.local, ec) && !sobrescrever(c, u.local)) continue;
        if (espaco_livre_destino(unidade_de(c)) <= kMinimoDisquete) {
            if (!confirmar(textos::kEspacoInsuficiente.str(), Icon::Error)) return false;
            continue;
        }
        if (motor.arquivo().criar(u.local) != 0) {
            if (!confirmar(textos::kVerifiqueDisquete.str(), Icon::Error)) return false;
            continue;
        }
        return true;
    }
}

bool MidiaDisquete::abrir_leitura(MotorCompressao& motor, int numero) {
    return abrir_com_avisos(motor, numero, numero > 1);
}

// A missing drive or mount becomes ENOENT and a read-only mount becomes EROFS before any creation
// is tried, so the user sees one file-error message whichever step failed.
bool criar_em_pasta(MotorCompressao& motor, int numero) {
    const Caminho c = motor.caminho_volume(numero);
    const Unidade u = unidade_de(c);
    int erro = 0;
    if (u.local.empty() || !u.volume || !u.volume->present) {
        erro = ENOENT;
    } else if (u.volume->read_only) {
        erro = EROFS;
    } else {
        erro = motor.arquivo().criar(u.local);
    }
    if (erro != 0) {
        mostrar_erro_arquivo(erro, c.texto());
        return false;
    }
    return true;
}

bool MidiaPasta::criar(MotorCompressao& motor, int numero) {
    // Os volumes de um conjunto simples têm todos o mesmo nome: o seguinte
    // só toma o lugar do anterior se o usuário já o levou para outro lugar.
    const Caminho c = motor.caminho_volume(numero);
    const fs::path local = c.local();
    std::error_code ec;
    // Declining here cancels the whole operation instead of prompting again; volume 1 is created
    // without this question.
    if (numero > 1 && !local.empty() && fs::exists(local, ec) && !sobrescrever(c, local)) {
        cancelar();
        return false;
    }
    return criar_em_pasta(motor, numero);
}

bool MidiaPasta::abrir_leitura(MotorCompressao& motor, int numero) { return abrir_com_avisos(motor, numero, false); }

// Volume 1 missing always stops the read. A later volume stops it only outside KMRO sets; in KMRO
// sets abrir_com_avisos asks for the volume again.
bool MidiaPasta::desiste_sem_volume(const MotorCompressao& motor, int numero) const {
    return numero == 1 || !motor.kmro();
}

void MidiaPasta::mostrar_sem_volume(int erro, const Caminho& caminho) const {
    mostrar_erro_arquivo(erro, caminho.texto());
}

bool MidiaSimples::criar(MotorCompressao& motor, int numero) { return criar_em_pasta(motor, numero); }

bool MidiaSimples::abrir_leitura(MotorCompressao& motor, int numero) { return abrir_com_avisos(motor, numero, false); }

}  // namespace qnd::compressor
