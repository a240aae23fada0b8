#pragma once
// The code-table download's modal progress dialog. The request runs on a
// worker thread that reports to the dialog only by posted calls; the worker
// is always joined before the dialog goes away.
#include <atomic>
#include <cstdint>
#include <thread>

#include "transmission/dialogo_progresso.hpp"
#include "transmission/pedido_tabela.hpp"

namespace kv {

class CAtualizacaoDlg : public CDialogoProgresso {
public:
    static constexpr int kClipAtualizacao = 102;

    explicit CAtualizacaoDlg(PedidoTabelaCodigos pedido, QWidget* parent = nullptr);
    ~CAtualizacaoDlg() override;

    // Runs the download modally and answers the result field: 200, another
    // HTTP status, 2000 when cancelled, an Internet error number or a file
    // error's cause.
    int exec() override;
    int resultado() const { return resultado_; }

private:
    void mostrar_progresso(std::int64_t total, std::int64_t feito);
    void concluir(int resultado);
    void cancelar() override;
    void aguardar();

    PedidoTabelaCodigos pedido_;
    std::atomic<int> estado_{kPedidoCorrendo};
    int resultado_ = 0;
    bool terminado_ = false;
    std::thread trabalhador_;
    std::atomic<int> resultado_trabalhador_{0};
};

// Runs one download in its dialog (a Qt application must exist).
int atualizar_tabela(const PedidoTabelaCodigos& pedido);

}  // namespace kv
