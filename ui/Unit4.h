#pragma once

#include <QWidget>

class TForm4 : public QWidget {
public:
    explicit TForm4(QWidget* parent = nullptr);
};

extern TForm4* Form4;
