#pragma once
// The check of the validation date an agent gives, without its widgets:
// a real calendar date from 1989 up to the server's day.
#include <optional>
#include <string>
#include <string_view>

namespace qnd::client {

enum class CampoData { Dia, Mes, Ano };

// Why a date was refused: the text to show (Latin-1) and the field that
// takes the focus.
struct RecusaData {
    std::string_view texto;
    CampoData campo;
};

// The day, month and year as typed; `servidor` is the server's date as
// DDMMYYYY. A day or month typed with one digit counts as if led by '0'.
// Nothing when the date is accepted.
std::optional<RecusaData> conferir_data_validacao(std::string_view dia, std::string_view mes, std::string_view ano,
                                                 std::string_view servidor);

// The accepted date as DDMMYYYY, a one-digit day or month led by '0'.
std::string texto_data_validacao(std::string_view dia, std::string_view mes, std::string_view ano);

}  // namespace qnd::client
