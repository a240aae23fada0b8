#pragma once
// The system's texts are Latin-1 bytes; this is how Qt is handed them.
#include <QString>

#include <string_view>

namespace qnd::gui {

inline QString from_latin1(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace qnd::gui
