#pragma once
// A page of the wizard sheet, with the sheet's notifications as overridable
// hooks (activation, leaving, the four buttons).
#include <QWidget>

namespace qnd::client {

class CQuendaloftDlg;

class CPaginaAssistente : public QWidget {
public:
    explicit CPaginaAssistente(CQuendaloftDlg& folha);

    virtual void OnSetActive() {}
    virtual void OnKillActive() {}
    virtual void OnWizardNext() {}
    virtual void OnWizardBack() {}
    virtual void OnHelp() {}
    // The sheet is about to close by Cancel.
    virtual void OnCancel() {}

protected:
    CQuendaloftDlg& folha_;
};

}  // namespace qnd::client
