#include "platform/gui/qt_translations.hpp"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace qnd::gui {

namespace {
// The translator is a child of the application, named so a second call finds
// it and so it goes with the application.
constexpr const char* kTranslatorName = "qnd-qt-pt_BR";
}  // namespace

bool install_qt_translations(QCoreApplication& app) {
    if (app.findChild<QTranslator*>(QLatin1String(kTranslatorName), Qt::FindDirectChildrenOnly) != nullptr)
        return true;
    auto* translator = new QTranslator(&app);
    translator->setObjectName(QLatin1String(kTranslatorName));
    // "qt_pt_BR" gathers the catalogs of Qt's modules (qtbase_pt_BR...).
    if (!translator->load(QStringLiteral("qt_pt_BR"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

}  // namespace qnd::gui
