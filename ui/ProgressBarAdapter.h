#pragma once

#include "Progress.h"

#include <QProgressBar>

namespace fendrel::ui {

// The engine's progress bar over a page's QProgressBar. It repaints at once, because the
// engine holds the event loop until it returns.
class ProgressBarAdapter : public TProgressBar {
public:
    explicit ProgressBarAdapter(QProgressBar& bar) : bar_(bar) {}
    void SetPosition(int position) override {
        bar_.setValue(position);
        bar_.repaint();
    }

private:
    QProgressBar& bar_;
};

} // namespace fendrel::ui
