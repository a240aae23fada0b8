#include "tools/reception-server/refusals.hpp"

#include <cstdio>

namespace recepcao {

std::string RefusalCounts::summary() const {
    return "handshake time " + std::to_string(of(Refusal::HandshakeTime)) + ", upload pace " +
           std::to_string(of(Refusal::UploadPace)) + ", close time " + std::to_string(of(Refusal::CloseTime)) +
           ", connections per address " + std::to_string(of(Refusal::AddressConnections)) +
           ", sessions per address " + std::to_string(of(Refusal::AddressSessions));
}

std::string seconds_text(long long milliseconds) {
    char text[32];
    if (milliseconds % 1000 == 0) {
        std::snprintf(text, sizeof text, "%lld s", milliseconds / 1000);
    } else {
        std::snprintf(text, sizeof text, "%g s", static_cast<double>(milliseconds) / 1000.0);
    }
    return text;
}

}  // namespace recepcao
