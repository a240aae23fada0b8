#pragma once
// Why the server let a client go under its limits, counted per reason for
// the line the program prints when it stops (each refusal also has its own
// log line).
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace recepcao {

enum class Refusal {
    HandshakeTime,       // the handshake was not done within its time of the accept
    UploadPace,          // the upload fell below the least pace
    CloseTime,           // a client with its reply neither read it nor closed in time
    AddressConnections,  // too many connections from one address in the handshake or the close
    AddressSessions,     // too many sessions from one address: reply 401
};

class RefusalCounts {
public:
    void count(Refusal reason) { counts_[index(reason)].fetch_add(1, std::memory_order_relaxed); }
    [[nodiscard]] std::uint64_t of(Refusal reason) const {
        return counts_[index(reason)].load(std::memory_order_relaxed);
    }
    // "handshake time 3, upload pace 0, close time 1, connections per address 0, sessions per address 2"
    [[nodiscard]] std::string summary() const;

private:
    static constexpr std::size_t index(Refusal reason) { return static_cast<std::size_t>(reason); }
    std::array<std::atomic<std::uint64_t>, 5> counts_{};
};

// Seconds as a log line shows a limit: "30 s", "1.5 s".
std::string seconds_text(long long milliseconds);

}  // namespace recepcao
