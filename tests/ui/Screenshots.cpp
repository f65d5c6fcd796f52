// Saves a picture of each page and window into a folder (docs/, which the README points to):
//   QT_QPA_PLATFORM=offscreen build/tests/ui/fendrel_screenshots docs
#include "app/Forms.h"
#include "app/TApplication.h"
#include "ui/Dialogs.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/Unit4.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace {

// Half a second of events first: the folder tree lists the disk in a thread of its own.
void Save(QWidget* window, const QString& folder, const QString& name) {
    QElapsedTimer waited;
    waited.start();
    // Looped rather than called once, because results from another thread may arrive after the
    // queue has already run empty. The 50 ms bound one call, the 500 ms the whole wait.
    while (waited.elapsed() < 500) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    window->grab().save(QDir(folder).filePath(name));
}

// `button` must name a QPushButton inside `window`. What the click starts runs before this
// returns, so a modal box it opens holds the caller here until the box is closed.
void Click(QWidget* window, const char* button) {
    window->findChild<QPushButton*>(button)->click();
}

// The box a click opens, saved once it shows and then closed with OK.
void SaveNextBox(const QString& folder, const QString& name) {
    // Call this before the click that opens the box, since that click does not return while the
    // box is open. The timer lives on the heap and the lambda copies its values, because both
    // outlast this call.
    auto* waiting = new QTimer;
    QObject::connect(waiting, &QTimer::timeout, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            return;
        }
        waiting->deleteLater();
        // Stopped before Save, which runs events for half a second: a timer still ticking every 20
        // ms would handle the same box again.
        waiting->stop();
        Save(box, folder, name);
        box->button(QMessageBox::Ok)->click();
    });
    waiting->start(20);
}

// The split page and the folder chooser of windows made under a dark desktop's palette.
void SaveDarkWindows(const QString& folder, const QString& pageName, const QString& foldersName) {
    // Kept so that the windows made after this call get the desktop's own colours again.
    const QPalette desktop = QApplication::palette();
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(45, 45, 45));
    dark.setColor(QPalette::WindowText, QColor(235, 235, 235));
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::Text, QColor(235, 235, 235));
    dark.setColor(QPalette::Button, QColor(55, 55, 55));
    dark.setColor(QPalette::ButtonText, QColor(235, 235, 235));
    QApplication::setPalette(dark);
    {
        // The inner block destroys both dark windows before the palette is put back. The click on
        // Button3 relies on the file dialog hook that main installs first.
        TForm1 window;
        window.show();
        Click(&window, "Button4");
        Click(&window, "Button3");
        window.Edit2()->setText(QStringLiteral("1457664"));
        window.findChild<QCheckBox*>("CheckBox1")->setChecked(true);
        Save(&window, folder, pageName);
        TForm2 chooser;
        chooser.show();
        Save(&chooser, folder, foldersName);
    }
    QApplication::setPalette(desktop);
}

} // namespace

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    if (argc != 2) {
        std::fputs("usage: fendrel_screenshots FOLDER\n", stderr);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const Forms forms;
    QTemporaryDir work;
    const QString sample = work.filePath(QStringLiteral("holiday.avi"));
    QFile file(sample);
    file.open(QIODevice::WriteOnly);
    // One byte more than the piece size of 1457664 typed below, so the split gives two pieces, the
    // second holding a single byte.
    file.write(QByteArray(1457665, 'x'));
    file.close();
    // An Open request whose filter names 001 gets the first piece, another Open request gets the
    // sample, and the remaining kinds get the path of the joined file. The first piece exists only
    // after the split, so the combine page is pictured after it.
    fendrel::ui::SetFileDialogHook([&](const fendrel::ui::DialogRequest& request) -> std::optional<QString> {
        return request.kind == fendrel::ui::DialogKind::Open
                   ? sample + (request.filter.contains("001") ? ".001" : "")
                   : work.filePath(QStringLiteral("holiday.avi"));
    });

    Form1->show();
    Save(Form1, folder, QStringLiteral("welcome.png"));
    Click(Form1, "Button4");
    Click(Form1, "Button3");
    Form1->findChild<QLineEdit*>("Edit4")->setText(QStringLiteral("holiday"));
    Form1->Edit2()->setText(QStringLiteral("1457664"));
    Form1->findChild<QCheckBox*>("CheckBox1")->setChecked(true);
    Save(Form1, folder, QStringLiteral("split.png"));
    SaveDarkWindows(folder, QStringLiteral("dark.png"), QStringLiteral("dark-folders.png"));
    // Armed before Button1 is clicked, because the result box keeps that click from returning.
    SaveNextBox(folder, QStringLiteral("result.png"));
    Click(Form1, "Button1");
    Click(Form1, "Button5");
    Click(Form1, "Button9");
    Click(Form1, "Button10");
    Save(Form1, folder, QStringLiteral("combine.png"));
    for (const auto& [window, name] : {std::pair<QWidget*, QString>{Form2, QStringLiteral("folders.png")},
                                       {Form3, QStringLiteral("about.png")},
                                       {Form4, QStringLiteral("sizes.png")}}) {
        window->show();
        Save(window, folder, name);
    }
    return 0;
}
