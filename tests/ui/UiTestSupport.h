#pragma once
// Shared by the window tests: finding controls, answering dialogs, collecting boxes, files.

#include "Dialogs.h"
#include "Unit1.h"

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
    std::vector<ui::DialogRequest> requests;
    std::vector<ShownBox> boxes;
};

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
