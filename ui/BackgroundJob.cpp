/*
 * Runs a job on a worker thread while a nested event loop keeps the windows answering. The
 * reporter's views are queued to the bar, and a last queued quit ends the loop. Run then joins the
 * worker, clears its running state and rethrows what the job threw.
 */
#include "ui/BackgroundJob.h"

#include "ui/PageText.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <exception>
#include <thread>

namespace fendrel::ui {
namespace {

void ShowView(QProgressBar& bar, const pages::BarView& view) {
    bar.setFormat(FromUtf8(view.text));
    bar.setValue(view.position);
}

} // namespace

const std::vector<std::string>& BackgroundJob::PiecesRebuilt() const {
    static const std::vector<std::string> none;
    return reporter_ ? reporter_->RebuiltPieces() : none;
}

void BackgroundJob::Cancel() {
    // Before the first Run there is no reporter, so running_ is tested first.
    if (running_ && reporter_->Cancel() && bar_) {
        bar_->setFormat(FromUtf8(pages::kStopping));
    }
}

void BackgroundJob::Run(QProgressBar& bar, pages::JobKind kind, const std::function<void(TProgressBar&)>& job) {
    running_ = true;
    bar_ = &bar;
    ShowView(bar, pages::StartingBar());
    // Each view is posted to the bar's thread; one that arrives after a stop was asked is dropped.
    pages::JobReporter& reporter =
        reporter_.emplace(kind, [this, target = QPointer<QProgressBar>(&bar)](const pages::BarView& view) {
            QMetaObject::invokeMethod(
                target,
                [this, target, view] {
                    if (target && !reporter_->Cancelling()) {
                        ShowView(*target, view);
                    }
                },
                Qt::QueuedConnection);
        });
    QEventLoop loop;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            job(reporter);
        } catch (...) {
            // An exception leaving the thread's function would end the program, so it is carried
            // over to Run.
            failure = std::current_exception();
        }
        // Posted after every view, so the loop has shown them all when it ends.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // A job that ends before this call still stops the loop, as its quit stays queued until the
    // loop runs.
    loop.exec();
    worker.join();
    // Views still queued for the bar are delivered before a later Run replaces the reporter they
    // read.
    QCoreApplication::sendPostedEvents(&bar, QEvent::MetaCall);
    running_ = false;
    bar_ = nullptr;
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace fendrel::ui
