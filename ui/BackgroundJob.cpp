#include "ui/BackgroundJob.h"

#include "ui/PageText.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <chrono>
#include <exception>
#include <thread>

namespace fendrel::ui {
namespace {

// The engine's bar on the job's thread: every move is posted to the widget's thread.
class PostingBar : public TProgressBar {
public:
    PostingBar(QProgressBar& bar, pages::JobKind kind, const std::atomic<bool>& cancelRequested)
        : bar_(&bar), steps_(kind), cancelRequested_(cancelRequested), started_(std::chrono::steady_clock::now()) {
    }

    void SetPosition(int position) override { Show(steps_.OnSetPosition(position)); }

    void BytesCopied(std::int64_t done, std::int64_t total) override {
        done_ = done;
        total_ = total;
        Show(steps_.OnBytesCopied(done, total));
    }

    bool CancelRequested() override { return cancelRequested_; }

private:
    // Once a stop is asked for, the bar keeps saying so.
    void Show(std::optional<int> position) {
        if (!position || cancelRequested_) {
            return;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
        const QString text = FromUtf8(pages::ProgressText(*position, done_, total_, seconds));
        QMetaObject::invokeMethod(
            bar_,
            [bar = bar_, position = *position, text, &stopping = cancelRequested_] {
                if (bar && !stopping) {
                    bar->setFormat(text);
                    bar->setValue(position);
                }
            },
            Qt::QueuedConnection);
    }

    QPointer<QProgressBar> bar_;
    pages::JobBar steps_;
    const std::atomic<bool>& cancelRequested_;
    const std::chrono::steady_clock::time_point started_;
    std::int64_t done_ = 0;
    std::int64_t total_ = 0;
};

} // namespace

void BackgroundJob::Cancel() {
    if (!running_ || cancelRequested_) {
        return;
    }
    cancelRequested_ = true;
    if (bar_) {
        bar_->setFormat(FromUtf8(pages::kStopping));
    }
}

void BackgroundJob::Run(QProgressBar& bar, pages::JobKind kind, const std::function<void(TProgressBar&)>& job) {
    cancelRequested_ = false;
    running_ = true;
    bar_ = &bar;
    bar.setValue(0);
    bar.setFormat(FromUtf8(pages::ProgressText(0, 0, 0, 0)));
    PostingBar progress(bar, kind, cancelRequested_);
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
    bar_ = nullptr;
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace fendrel::ui
