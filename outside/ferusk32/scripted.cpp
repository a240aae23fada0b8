// A login library for tests, loaded in place of the shipped one: it answers
// SAConnect from a fixture file and writes every call to a log, so a test
// can see what the dialog passed. The password reaches the log only as its
// length and its SHA-256, never as typed.
//
// $QND_FERUSK32_SCRIPT names the fixture, one login a line:
//   <cpf> <password, or * for any> <result, decimal or 0x hex>
// ('#' starts a comment line); the first line that matches answers, and a
// login no line matches gets the connection failure of the shipped library.
// $QND_FERUSK32_LOG names the log, appended to:
//   SAConnect cpf=<cpf> senha=<length>:<sha-256 hex> servidor=<name> endereco=<address> -> <result>
//   SADisconn sessao=<result> area=<same|other>
// where `area` tells whether the work area still holds what SAConnect put
// there for that result.
#include "outside/ferusk32/ferusk32.h"

#include "platform/export.hpp"
#include "platform/file_handle.hpp"
#include "platform/hex.hpp"
#include "platform/read_file.hpp"

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>

namespace {

constexpr int kConnectionFailed = -1;
constexpr std::size_t kScriptLimit = 64 * 1024;

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? v : "";
}

void log_line(const std::string& line) {
    const std::string path = env("QND_FERUSK32_LOG");
    if (path.empty()) return;
    qnd::FileHandle f = qnd::open_file(path.c_str(), "ab");
    if (!f) return;
    std::fputs((line + "\n").c_str(), f.get());
    (void)qnd::close_checked(f);
}

std::string password_digest(std::string_view password) {
    std::array<std::uint8_t, EVP_MAX_MD_SIZE> md{};
    unsigned int size = 0;
    if (EVP_Digest(password.data(), password.size(), md.data(), &size, EVP_sha256(), nullptr) != 1) return "?";
    return std::to_string(password.size()) + ":" + qnd::hex_encode(std::span(md.data(), size));
}

int scripted_result(std::string_view cpf, std::string_view password) {
    const qnd::ReadResult script = qnd::read_regular_file(env("QND_FERUSK32_SCRIPT"), kScriptLimit);
    if (!script.ok()) return kConnectionFailed;
    std::istringstream lines(script.bytes);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string who, secret, result;
        if (!(fields >> who >> secret >> result) || who.starts_with('#')) continue;
        if (who == cpf && (secret == "*" || secret == password)) {
            return static_cast<int>(static_cast<std::uint32_t>(std::strtoul(result.c_str(), nullptr, 0)));
        }
    }
    return kConnectionFailed;
}

std::string session_mark(int session) { return "FERUSK32 SESSAO " + std::to_string(session); }

}  // namespace

QND_EXPORT int SAConnect(const char* cpf, const char* senha, const char* servidor, const char* endereco, void* area) {
    return qnd::guarded(kConnectionFailed, [&] {
        const std::string_view c = cpf != nullptr ? cpf : "";
        const std::string_view s = senha != nullptr ? senha : "";
        const int result = scripted_result(c, s);
        log_line("SAConnect cpf=" + std::string(c) + " senha=" + password_digest(s) +
                 " servidor=" + (servidor != nullptr ? servidor : "") +
                 " endereco=" + (endereco != nullptr ? endereco : "") + " -> " + std::to_string(result));
        if (area != nullptr) {
            const std::string mark = session_mark(result);
            std::memcpy(area, mark.c_str(), mark.size() + 1);
        }
        return result;
    });
}
QND_ALIAS(SAConnect, SACONNECT)

QND_EXPORT int SADisconn(int sessao, void* area) {
    return qnd::guarded(0, [&] {
        const std::string mark = session_mark(sessao);
        const bool same = area != nullptr && std::memcmp(area, mark.c_str(), mark.size() + 1) == 0;
        log_line("SADisconn sessao=" + std::to_string(sessao) + " area=" + (same ? "same" : "other"));
        return 0;
    });
}
QND_ALIAS(SADisconn, SADISCONN)
