#pragma once
// What the compressor's tests share: the library loaded from the build's
// output folder with its exports, a clean folder per test with its own
// configuration folder, and the volume table written as volumes.ini, where
// a diskette is a folder and changing diskettes is pointing the drive at
// another folder.
#include "packaging/compressor/nostrel04.h"
#include "packaging/compressor/tests/leitor_conjunto.hpp"
#include "platform/latin1.hpp"
#include "platform/loader.hpp"
#include "platform/testing/scoped_env.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace qnd::compressor::testes {

namespace fs = std::filesystem;

struct Nostrel {
    qnd::Library lib;
    decltype(&::LibMain) LibMain = nullptr;
    decltype(&::ObtemQtdVolumes) ObtemQtdVolumes = nullptr;
    decltype(&::CancelarCompressao) CancelarCompressao = nullptr;
    decltype(&::SetaGaugeTransmissao) SetaGaugeTransmissao = nullptr;
    decltype(&::ObtemCRCDeclaracao) ObtemCRCDeclaracao = nullptr;
    decltype(&::CalculaCRC32) CalculaCRC32 = nullptr;
    decltype(&::AdicionaArquivo) AdicionaArquivo = nullptr;
    decltype(&::Comprimir) Comprimir = nullptr;
    decltype(&::Descomprimir) Descomprimir = nullptr;
    decltype(&::ComprimirKmro) ComprimirKmro = nullptr;
    decltype(&::ComprimirKmroSemCabecalho) ComprimirKmroSemCabecalho = nullptr;
    decltype(&::DescomprimirKmro) DescomprimirKmro = nullptr;
    decltype(&::DescomprimirReciboKmro) DescomprimirReciboKmro = nullptr;
    decltype(&::Validacao) Validacao = nullptr;

    Nostrel();
    static Nostrel& a();   // one load per test program

    int adicionar(const std::string& caminho);
    int comprimir(const std::string& destino, NostrelProgresso p = nullptr);
    int descomprimir(const std::string& origem, const std::string& pasta, NostrelProgresso p = nullptr);
    // `destino` gets back what the library wrote into the caller's buffer.
    int comprimir_kmro(std::string& destino, const std::string* registro = nullptr, NostrelProgresso p = nullptr);
    int descomprimir_kmro(const std::string& origem, const std::string& pasta, NostrelProgresso p = nullptr);
    int descomprimir_recibo(const std::string& origem, const std::string& pasta);
};

struct VolumeIni {
    fs::path raiz;
    std::string tipo = "diskette";
    std::uint64_t capacidade = 0;
    bool presente = true;
    bool protegido = false;
};

class Ambiente {
public:
    Ambiente();
    fs::path raiz;
    fs::path config;

    // A folder of the test, made empty.
    fs::path pasta(const std::string& nome) const;
    // Adds or changes a volume and rewrites volumes.ini.
    void volume(const std::string& rotulo, const VolumeIni& v);
    VolumeIni& volume(const std::string& rotulo) { return volumes_.at(rotulo); }
    void regravar_volumes();
    // A diskette change: the drive now shows `pasta`.
    void trocar_disquete(const std::string& rotulo, const fs::path& pasta);

private:
    qnd::testing::ScopedEnv windir_;
    std::map<std::string, VolumeIni> volumes_;
};

// Texts the library shows.
inline std::string insira(int n, const std::string& unidade = "A:") {
    return qnd::latin1(u8"Por favor, insira o volume número ").str() + std::to_string(n) + " na unidade " + unidade + ".";
}
inline std::string copie(int n, const std::string& pasta) {
    return qnd::latin1(u8"Por favor, copie o volume número ").str() + std::to_string(n) + " para o caminho " + pasta +
           ".";
}
inline std::string fora_de_sequencia(int n) {
    return qnd::latin1(u8"O volume está fora de seqüência. Por favor, insira o volume número ").str() +
           std::to_string(n) + " na unidade.";
}
inline std::string sobrescrever(const std::string& caminho) {
    return qnd::latin1(u8"O arquivo ").str() + caminho + qnd::latin1(u8" já existe. Deseja sobrescrevê-lo?").str();
}
inline const std::string kSemDisquete = qnd::latin1(
    u8"Por favor, verifique se há disquete na unidade, se o mesmo não está protegido contra gravação ou se não foi "
    u8"formatado.").str();
inline const std::string kNaoVazio = qnd::latin1(u8"Por favor, verifique se o disquete está vazio.").str();
inline const std::string kSemEspaco = qnd::latin1(u8"Espaço de disco insuficiente.").str();
inline const std::string kCorrompido = qnd::latin1(u8"Arquivo comprimido corrompido.").str();
inline const std::string kOutroAno = qnd::latin1(u8"Cópia de segurança não é deste ano.").str();
inline const std::string kNenhumArquivo = qnd::latin1(u8"Nenhum arquivo selecionado para compressão.").str();
inline const std::string kNaoEncontrado = qnd::latin1(u8"Arquivo selecionado para compressão não encontrado.").str();
inline const std::string kNaoEncontradoOuCorrompido =
    qnd::latin1(u8"Arquivo selecionado para compressão não encontrado ou corrompido.").str();
inline const std::string kNenhumKmro = qnd::latin1(u8"Não foi especificado nenhum arquivo KMRO válido para compressão.").str();

// The files of a folder, by name.
std::vector<std::string> nomes_em(const fs::path& pasta);

}  // namespace qnd::compressor::testes
