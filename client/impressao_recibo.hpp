#pragma once
// The delivery receipt of an identified declaration printed on one page,
// for the older declaration kinds whose receipt this program prints itself.
// The page is laid out in printer units of 1/300 inch.
#include "core/registro_declaracao.hpp"

#include <QFont>

#include <array>
#include <functional>
#include <optional>

class QPrinter;
class QWidget;

namespace qnd::client {

// Chooses where the receipt goes: true with `impressora` set up to print
// to, false when the user cancelled.
using EscolhaImpressora = std::function<bool(QPrinter& impressora, QWidget* dono)>;

// The system's print dialog: all pages, no selection, one copy of page 1,
// printing to a PDF file offered (the one choice where no printer is
// installed, which the user is told first).
bool escolher_pelo_dialogo(QPrinter& impressora, QWidget* dono);

class CImpressaoRecibo {
public:
    explicit CImpressaoRecibo(EscolhaImpressora escolher = escolher_pelo_dialogo);

    // Asks for the printer and prints the page. False when the user
    // cancelled (nothing said) or printing failed (the user is told).
    bool ImprimirRecibo(const RegistroDeclaracao& r, QWidget* dono);

private:
    void criar_fontes(QPrinter& impressora);

    EscolhaImpressora escolher_;
    // F1 to F4, made once from the printer's resolution.
    std::optional<std::array<QFont, 4>> fontes_;
};

}  // namespace qnd::client
