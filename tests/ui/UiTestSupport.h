#pragma once
// Shared by the window tests: finding controls, answering dialogs, collecting boxes, files.

#include "app/Forms.h"
#include "app/TApplication.h"
#include "pages/Texts.h"
#include "ui/Dialogs.h"
#include "ui/PageText.h"
#include "ui/Unit1.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QMimeData>
#include <QPalette>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <deque>
#include <optional>

namespace fendrel::test {

template <typename Control> Control* Find(QWidget* window, const char* name) {
    auto* control = window->findChild<Control*>(QString::fromLatin1(name));
    if (control == nullptr) {
        qFatal("no control %s", name);
    }
    return control;
}

// A real left click on a button, delivered through the application like a user's.
inline void Click(QWidget* window, const char* button) {
    QTest::mouseClick(Find<QPushButton>(window, button), Qt::LeftButton);
}

// What one box showed, and what the main window looked like while it was open.
struct ShownBox {
    ui::BoxKind kind;
    QString text;
    QString caption;
    bool welcomeShown;
    bool cursorOverridden;
};

// Collects the boxes and answers the file dialogs with queued answers (nothing = cancel).
class ModalAnswers {
public:
    ModalAnswers() {
        ui::SetBoxHook([this](ui::BoxKind kind, const QString& text) {
            boxes.push_back({kind, text, Form1->windowTitle(), Find<QWidget>(Form1, "Panel3")->isVisible(),
                             QApplication::overrideCursor() != nullptr});
        });
        ui::SetQuestionHook([this](const QString& text) {
            questions << text;
            const bool answer = !questionAnswers.empty() && questionAnswers.front();
            if (!questionAnswers.empty()) {
                questionAnswers.pop_front();
            }
            return answer;
        });
        ui::SetFileDialogHook([this](const ui::DialogRequest& request) -> std::optional<QString> {
            requests.push_back(request);
            if (fileAnswers.empty()) {
                return std::nullopt;
            }
            const std::optional<QString> answer = fileAnswers.front();
            fileAnswers.pop_front();
            return answer;
        });
    }
    ~ModalAnswers() {
        ui::SetBoxHook(nullptr);
        ui::SetQuestionHook(nullptr);
        ui::SetFileDialogHook(nullptr);
    }
    QStringList Texts() const {
        QStringList texts;
        for (const ShownBox& box : boxes) {
            texts << box.text;
        }
        return texts;
    }
    // The first line of each box: a result box tells what was made below it.
    QStringList Headlines() const {
        QStringList lines;
        for (const ShownBox& box : boxes) {
            lines << box.text.section(QLatin1Char('\n'), 0, 0);
        }
        return lines;
    }

    std::deque<std::optional<QString>> fileAnswers;
    std::deque<bool> questionAnswers; // nothing queued: No
    QStringList questions;
    std::vector<ui::DialogRequest> requests;
    std::vector<ShownBox> boxes;
};

// Clicks the item at `index` of an item view, as a user's left click would.
inline void ClickItem(QAbstractItemView* view, const QModelIndex& index, Qt::MouseButton button = Qt::LeftButton) {
    view->scrollTo(index);
    QApplication::processEvents(); // the view lays its items out, and scrolls, a moment later
    QTest::mouseClick(view->viewport(), button, Qt::NoModifier, view->visualRect(index).center());
}

// Unlocks the split page's Step 2 by choosing a file in Step 1, and leaves the split page shown.
inline void EnterSplitPageWithAFile(const QString& path) {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.close();
    ModalAnswers answers;
    answers.fileAnswers.push_back(path);
    Form1->Button4Click();
    Click(Form1, "Button3");
}

// How far the text drawn in `area` of `image` stands out from its background: the largest
// difference in grey level between any pixel and the area's commonest colour (the background,
// put into `background`). 0 when the text cannot be seen at all.
inline int TextContrast(const QImage& image, const QRect& area, QRgb* background = nullptr) {
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            ++counts[image.pixel(x, y)];
        }
    }
    QRgb commonest = 0;
    int most = -1;
    for (auto colour = counts.cbegin(); colour != counts.cend(); ++colour) {
        if (colour.value() > most) {
            most = colour.value();
            commonest = colour.key();
        }
    }
    int contrast = 0;
    for (auto colour = counts.cbegin(); colour != counts.cend(); ++colour) {
        contrast = std::max(contrast, std::abs(qGray(colour.key()) - qGray(commonest)));
    }
    if (background != nullptr) {
        *background = commonest;
    }
    return contrast;
}

// The text a control shows: a label's, a button's, a field's or a memo's.
inline QString ShownText(const QWidget* control) {
    for (const char* property : {"text", "plainText"}) {
        const QVariant text = control->property(property);
        if (text.isValid()) {
            return text.toString();
        }
    }
    return QString();
}

// Whether every control named in `texts` shows its text there, as pages/Texts.h gives it;
// the names of those that do not, or that the window lacks.
inline QStringList TextsNotShown(const QWidget* window, std::span<const pages::ControlText> texts) {
    QStringList wrong;
    for (const pages::ControlText& text : texts) {
        const auto* control = window->findChild<QWidget*>(ui::FromUtf8(text.control));
        if (control == nullptr || ShownText(control) != ui::FromUtf8(text.text)) {
            wrong << ui::FromUtf8(text.control);
        }
    }
    return wrong;
}

// A dark desktop's palette, as the application takes it before any window is made.
inline QPalette DarkDesktopPalette() {
    QPalette dark;
    for (const auto& [role, colour] : {std::pair{QPalette::Window, QColor(45, 45, 45)},
                                       {QPalette::WindowText, QColor(235, 235, 235)},
                                       {QPalette::Base, QColor(30, 30, 30)},
                                       {QPalette::Text, QColor(235, 235, 235)},
                                       {QPalette::Button, QColor(55, 55, 55)},
                                       {QPalette::ButtonText, QColor(235, 235, 235)}}) {
        dark.setColor(role, colour);
    }
    return dark;
}

// Drops files on a control as a file manager would: the drag enters over it, then the drop
// follows, each delivered through the application to whoever takes it. False when no one did.
inline bool DropFiles(QWidget* target, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) {
        return false;
    }
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

inline void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

inline QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

} // namespace fendrel::test

// The test program's main: the real application object and the four windows, then the tests.
#define FENDREL_WINDOW_TEST_MAIN(TestClass)                                                                       \
    int main(int argc, char** argv) {                                                                             \
        TApplication application(argc, argv);                                                                     \
        const Forms forms;                                                                                        \
        TestClass test;                                                                                           \
        return QTest::qExec(&test, argc, argv);                                                                   \
    }
