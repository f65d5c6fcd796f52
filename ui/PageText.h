#pragma once
// Between the pages' rules (UTF-8, plain colours) and Qt's controls.

#include "pages/Texts.h"

#include <QColor>
#include <QString>
#include <span>
#include <string>
#include <string_view>

namespace fendrel::ui {

inline QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

inline std::string Utf8(const QString& text) {
    return text.toStdString();
}

inline QColor ToColour(pages::Rgb colour) {
    return QColor(colour.red, colour.green, colour.blue);
}

// A file dialog's filter as Qt writes it ("First piece (*.001);;All Files (*)"); Windows' "*.*"
// is every file, and so "*" here, where names need no dot.
QString QtFilter(std::span<const pages::FilterEntry> entries);

} // namespace fendrel::ui
