#pragma once
// The reception server's answer to the date-time and version query: after
// the 303 the client sends the query record instead of a header, and the
// server answers 542 with fourteen digits of date and time and the version
// text of the validation components, or refuses with 543 or 401.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace recepcao {

struct RoteiroConsulta {
    // 542, 543 or 401; 0 answers a 542 whose date has only ten digits.
    int codigo = 542;
    // Fourteen digits (year, month, day, hour, minute, second); empty: the
    // server's own local clock.
    std::string data_hora;
    // One per query answered; the last one repeats.
    std::vector<std::string> versoes{"0;0;"};
    // Queries answered so far, shared by the copies of the script.
    std::shared_ptr<std::atomic<int>> respondidas = std::make_shared<std::atomic<int>>(0);
};

// The payload of the reply to the next query.
std::string resposta_consulta(const RoteiroConsulta& roteiro);

}  // namespace recepcao
