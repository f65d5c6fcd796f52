#include "app/TApplication.h"

#include "ui/Artwork.h"
#include "ui/Dialogs.h"

#include <QFont>
#include <exception>

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // The program's name reaches the desktop through its entry and the window class; a display
    // name would be added to every caption.
    setDesktopFileName(QStringLiteral("fendrel"));
    setWindowIcon(fendrel::ui::ApplicationIcon());
    // The layouts are measured for these two narrow faces; where they are missing, a face of
    // Arial's widths keeps the texts inside their places better than the usual wide default.
    for (const QString& designed : {QStringLiteral("Tahoma"), QStringLiteral("MS Sans Serif")}) {
        QFont::insertSubstitutions(designed, {QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    }
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        fendrel::ui::ShowErrorBox(QString::fromUtf8(error.what()));
    }
    return true;
}
