#pragma once
// A page of the wizard sheet, with the sheet's notifications as overridable
// hooks (activation, leaving, the four buttons).
#include <QWidget>

namespace qnd::client {

class CQuendaloftDlg;

class CPaginaAssistente : public QWidget {
public:
    explicit CPaginaAssistente(CQuendaloftDlg& folha);

    virtual void on_set_active() {}
    virtual void on_kill_active() {}
    virtual void on_wizard_next() {}
    virtual void on_wizard_back() {}
    virtual void on_help() {}
    // The sheet is about to close by Cancel.
    virtual void on_cancel() {}

protected:
    CQuendaloftDlg& folha_;
};

}  // namespace qnd::client
