/*
 * Runs a second copy of the test binary as a peer. launch() starts it with --peer and waits for
 * its "ready" line. go() sends the line that lets run() call Event_Open, and run() exits 0 only
 * with no box or message shown and a connected database.
 */
#include "StartupPeer.h"

#include "RecordingDialogs.h"

#include "core/storage/Database.h"
#include "ui/shell/App.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <cstdio>
#include <iostream>
#include <string>

namespace StartupPeer {

bool isPeer(int argc, char **argv)
{
    return argc > 1 && QByteArray(argv[1]) == "--peer";
}

int run(int argc, char **argv, std::shared_ptr<SecretStore> store)
{
    QStandardPaths::setTestModeEnabled(true);
    App app(argc, argv);
    app.setSecretStore(std::move(store));
    RecordingDialogs dialogs;
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    std::string line;
    // Blocks until the parent writes any line, so the test controls when this copy opens.
    std::getline(std::cin, line);
    app.Event_Open();
    const bool ok = dialogs.choices.isEmpty() && dialogs.messages.isEmpty() && app.DB && app.DB->isConnected();
    for (const Dialogs::Choice &choice : dialogs.choices)
        std::fprintf(stderr, "box: %s %s\n", qPrintable(choice.text), qPrintable(choice.informativeText));
    for (const QString &message : dialogs.messages)
        std::fprintf(stderr, "message: %s\n", qPrintable(message));
    App::DeleteWindows();
    return ok ? 0 : 1;
}

std::unique_ptr<QProcess> launch()
{
    auto peer = std::make_unique<QProcess>();
    peer->setProcessChannelMode(QProcess::SeparateChannels);
    peer->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--peer")});
    if (!peer->waitForStarted(10000))
        return peer;
    // Waits for the first line, the peer's "ready", or gives up after ten seconds without output;
    // the line is then discarded.
    while (!peer->canReadLine() && peer->waitForReadyRead(10000)) {
    }
    peer->readLine();
    return peer;
}

void go(QProcess &peer)
{
    peer.write("go\n");
    peer.waitForBytesWritten(1000);
}

} // namespace StartupPeer
