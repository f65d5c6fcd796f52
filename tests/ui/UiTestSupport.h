#pragma once
// Shared by the window tests: finding controls, answering dialogs, collecting boxes, files.

#include "ui/Dialogs.h"
#include "app/Forms.h"
#include "app/TApplication.h"
#include "ui/Unit1.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTest>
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
