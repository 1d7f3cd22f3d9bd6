// skimbolt-fetch: runs one GET for the program and ends, so the TLS libraries an https request
// loads (over 4 MiB resident) never stay in the long-running program. The address and the
// transfer time-out arrive on standard input (an address on the command line would show its
// query to every user of the machine); the outcome leaves on standard output.
#include <sched.h>
#include <sys/prctl.h>

#include <QCoreApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <csignal>
#include <cstdio>

#include "app/network_fetch.h"

int main(int argc, char* argv[]) {
    // A program that quits meanwhile takes its helper with it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // At idle priority: the request is never urgent, and the program may be drawing meanwhile.
    // Lowered here and not before the exec: the program waits for the exec, and a child at idle
    // priority on a busy machine may not get a processor for seconds.
    const sched_param idle{};
    sched_setscheduler(0, SCHED_IDLE, &idle);
    QCoreApplication app(argc, argv);
    QFile input;
    QFile output;
    if (!input.open(stdin, QIODevice::ReadOnly) || !output.open(stdout, QIODevice::WriteOnly))
        return 1;
    const QUrl url = QUrl::fromEncoded(input.readLine().trimmed(), QUrl::StrictMode);
    const auto timeout = std::chrono::milliseconds(input.readLine().trimmed().toLongLong());
    if (!url.isValid() || timeout.count() <= 0) {
        output.write(skimbolt::encodeFetchOutcome(
            skimbolt::FetchOutcome::failed(QStringLiteral("no valid request"))));
        return 0;
    }
    QNetworkAccessManager network;
    skimbolt::fetchOnce(network, url, timeout, &app, [&output](skimbolt::FetchOutcome outcome) {
        output.write(skimbolt::encodeFetchOutcome(outcome));
        output.flush();
        QCoreApplication::exit(0);
    });
    return app.exec();
}
