#pragma once
// Qt's own texts (the file and print dialogs, Yes/No, Cancel) in Brazilian
// Portuguese, the language of every text of this system, whatever the
// user's locale says.
class QCoreApplication;

namespace qnd::gui {

// Installs Qt's Brazilian Portuguese catalog into `app`, once per
// application: a second call finds it there. Only where this system made
// the application: a caller's own application keeps the translators it
// chose. False when the catalog is not installed (Qt's texts stay English).
bool install_qt_translations(QCoreApplication& app);

}  // namespace qnd::gui
