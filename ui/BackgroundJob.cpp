#include "ui/BackgroundJob.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <exception>
#include <thread>

namespace fendrel::ui {
namespace {

// The first position the join sets for a piece, and the one at its end.
constexpr int kJoinPieceStart = 85;
constexpr int kJoinPieceEnd = 100;

// The engine's bar on the job's thread: every position is posted to the widget's thread.
class PostingBar : public TProgressBar {
public:
    PostingBar(QProgressBar& bar, BarSteps steps, const std::atomic<bool>& cancelRequested)
        : bar_(&bar), steps_(steps), cancelRequested_(cancelRequested) {}

    void SetPosition(int position) override {
        lastSet_ = position;
        Post(position);
    }

    void BytesCopied(std::int64_t done, std::int64_t total) override {
        if (total <= 0) {
            return;
        }
        if (steps_ == BarSteps::Split) {
            Post(std::max(lastSet_, static_cast<int>(done * 100 / total)));
        } else if (lastSet_ == kJoinPieceStart) {
            Post(kJoinPieceStart + static_cast<int>(done * (kJoinPieceEnd - kJoinPieceStart) / total));
        }
    }

    bool CancelRequested() override { return cancelRequested_; }

private:
    void Post(int position) {
        QMetaObject::invokeMethod(
            bar_,
            [bar = bar_, position] {
                if (bar) {
                    bar->setValue(position);
                }
            },
            Qt::QueuedConnection);
    }

    QPointer<QProgressBar> bar_;
    BarSteps steps_;
    const std::atomic<bool>& cancelRequested_;
    int lastSet_ = 0;
};

} // namespace

void BackgroundJob::Run(QProgressBar& bar, BarSteps steps, const std::function<void(TProgressBar&)>& job) {
    cancelRequested_ = false;
    running_ = true;
    PostingBar progress(bar, steps, cancelRequested_);
    QEventLoop loop;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            job(progress);
        } catch (...) {
            failure = std::current_exception();
        }
        // Posted after every position, so the loop has shown them all when it ends.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    QCoreApplication::sendPostedEvents(&bar, QEvent::MetaCall);
    running_ = false;
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace fendrel::ui
