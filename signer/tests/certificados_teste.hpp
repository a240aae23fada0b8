#pragma once
// The test certificates the build made (certificados-de-teste.sh) and the
// stores the tests build from them.
#include "platform/secret_text.hpp"
#include "signer/ossl.hpp"

#include <filesystem>
#include <initializer_list>
#include <string>

namespace qnd::signer::testes {

std::filesystem::path pasta_certificados();
std::filesystem::path arquivo(const std::string& nome);  // in pasta_certificados()

X509Ptr certificado(const std::string& nome);  // "<nome>.pem"
EvpPkeyPtr chave(const std::string& nome);     // "<nome>.key"

// The passwords of the PKCS#12 files: pj.p12's has accented letters (its
// UTF-8 and Latin-1 spellings), every other one is kSenha.
inline const std::string kSenha = "senha de teste";
inline const std::string kSenhaPjUtf8 = "a\xC3\xA7\xC3\xA3o-123";
inline const std::string kSenhaPjLatin1 = "a\xE7\xE3o-123";

// The root filter line of the test root, as the script printed it.
std::string filtro_raiz();

// A store in a fresh scratch folder: the PKCS#12 files named (without
// ".p12") imported with their passwords, and the two test authorities in its
// "ac" folder.
std::filesystem::path repositorio(const std::string& pasta, std::initializer_list<const char*> nomes);
// The same in the folder `dir` (made if needed).
void preparar_repositorio(const std::filesystem::path& dir, std::initializer_list<const char*> nomes);

// A PKCS#12 file that holds `nome_certificado`'s certificate with the key of
// `nome_chave` (openssl pkcs12 refuses to make one), under kSenha.
void pkcs12_com_chave_trocada(const std::filesystem::path& destino, const std::string& nome_certificado,
                              const std::string& nome_chave);

// The bytes of a whole file.
std::string conteudo(const std::filesystem::path& p);
void gravar(const std::filesystem::path& p, const std::string& bytes);

}  // namespace qnd::signer::testes
