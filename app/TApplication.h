#pragma once

#include <QApplication>

// The application object: its title, and the error handler that shows every exception
// escaping an event handler in the error box, after which the program goes on.
class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
