/*
 * Hands one request to a separate program over its standard input and turns what that program
 * prints into a FetchOutcome. The process can finish, fail to start or be killed for running too
 * long; each way leads to one shared closing step, which frees the process object and reports
 * once.
 */
#include "app/fetch_helper.h"

#include <QProcess>
#include <QTimer>
#include <memory>

#include "platform/paths.h"

namespace skimbolt {

namespace {

// The helper's own start and end, beyond the request's transfer time-out.
constexpr std::chrono::milliseconds kHelperGrace{5000};

}  // namespace

void fetchInHelper(const QString& program, const QUrl& url, std::chrono::milliseconds timeout,
                   QObject* context, std::function<void(FetchOutcome)> done) {
    auto* process = new QProcess(context);
    // On the heap because each connection below holds its own copy of the closing lambda; the
    // copies must see one flag.
    auto answered = std::make_shared<bool>(false);
    const auto finish = [process, answered, done = std::move(done)](const FetchOutcome& outcome) {
        if (*answered) return;
        *answered = true;
        // Deferred, since this runs inside a signal of the process itself.
        process->deleteLater();
        done(outcome);
    };
    QObject::connect(process, &QProcess::finished, context, [process, finish] {
        const std::optional<FetchOutcome> outcome =
            decodeFetchOutcome(process->readAllStandardOutput());
        finish(outcome ? *outcome
                       : FetchOutcome::failed(QStringLiteral("the fetch helper gave no answer")));
    });
    QObject::connect(
        process, &QProcess::errorOccurred, context,
        [process, finish](QProcess::ProcessError error) {
            // A crash or kill also emits finished, which reports it; a failed start does not.
            if (error != QProcess::FailedToStart) return;
            finish(FetchOutcome::failed(
                QStringLiteral("the fetch helper did not start: %1").arg(process->errorString())));
        });
    // A helper that hangs is ended; its end then reports the missing answer.
    QTimer::singleShot(timeout + kHelperGrace, process, [process] { process->kill(); });
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start(program, {}, QIODevice::ReadWrite);
    // Two lines, address then milliseconds: a 20 s time-out goes as "20000", and the kill comes at
    // 25000 ms.
    process->write(url.toEncoded() + '\n' + QByteArray::number(qint64(timeout.count())) + '\n');
    process->closeWriteChannel();
}

QString fetchHelperBesideProgram() {
    const QString folder = Paths::programFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/skimbolt-fetch");
}

}  // namespace skimbolt
