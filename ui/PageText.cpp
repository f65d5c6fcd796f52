/*
 * Writes filter entries as Qt's "name (pattern)" list; no entries give an empty string.
 */
#include "ui/PageText.h"

#include <QStringList>

namespace fendrel::ui {

QString QtFilter(std::span<const pages::FilterEntry> entries) {
    QStringList filter;
    for (const pages::FilterEntry& entry : entries) {
        const QString pattern = entry.pattern == "*.*" ? QStringLiteral("*") : FromUtf8(entry.pattern);
        // One arg() call fills both places, so "%2" inside a name stays as text.
        filter << QStringLiteral("%1 (%2)").arg(FromUtf8(entry.name), pattern);
    }
    return filter.join(QStringLiteral(";;"));
}

} // namespace fendrel::ui
