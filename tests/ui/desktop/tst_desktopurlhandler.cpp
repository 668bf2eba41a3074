// Addresses handed to a desktop whose opener reports by its exit status: the
// program's opener learns whether the desktop opened them, and tells the user
// when it did not, in the box that names the address to copy.
#include "support/RecordingDialogs.h"
#include "ui/desktop/DesktopUrlHandler.h"
#include "ui/desktop/UrlOpener.h"

#include <QDesktopServices>
#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

// The messages of Qt and the program while it is installed.
class MessageCapture
{
public:
    MessageCapture() { s_previous = qInstallMessageHandler(&MessageCapture::take); }
    ~MessageCapture() { qInstallMessageHandler(s_previous); }

    // Warnings, critical messages and worse, in order.
    static inline QStringList warnings;

private:
    static void take(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (type != QtDebugMsg && type != QtInfoMsg)
            warnings.append(text);
        s_previous(type, context, text);
    }

    static inline QtMessageHandler s_previous = nullptr;
};

// The argument that makes the test program the quitting program of
// quit_printsNoWarning.
const char quitArgument[] = "--install-handler-and-quit";

// Installs the handler as the program does, runs the event loop until a quit
// and ends the application. Prints "registered" when the handler took the
// schemes, and each warning of the quit; fails on any.
int installHandlerAndQuit(int argc, char *argv[])
{
    {
        // Made before the application, so that it outlives it: it captures
        // from the event loop until the application has ended.
        std::optional<MessageCapture> capture;
        QApplication app(argc, argv);
        DesktopUrlHandler::InstallForDesktop(&app);
        if (app.findChild<DesktopUrlHandler *>())
            std::printf("registered\n");
        capture.emplace();
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
        app.exec();
    }
    for (const QString &warning : std::as_const(MessageCapture::warnings))
        std::printf("warning: %s\n", qPrintable(warning));
    return MessageCapture::warnings.isEmpty() ? 0 : 1;
}

// Records the addresses the platform's open-URL call hands to it.
class Receiver : public QObject
{
    Q_OBJECT

public:
    QStringList urls;

public Q_SLOTS:
    void take(const QUrl &url) { urls.append(url.toString()); }
};

} // namespace

class DesktopUrlHandlerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void opener_toldWhetherTheDesktopOpenedTheAddress_data();
    void opener_toldWhetherTheDesktopOpenedTheAddress();
    void aHandlerSetLater_takesTheAddressesOfItsScheme();
    void invalidAddress_startsNoOpener();
    void destroyed_leavesNoWarning_data();
    void destroyed_leavesNoWarning();
    void quit_printsNoWarning();

private:
    QString writeOpener(const QString &name, const QString &body);

    QTemporaryDir m_dir;
};

QString DesktopUrlHandlerTest::writeOpener(const QString &name, const QString &body)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("#!/bin/sh\n" + body.toUtf8() + "\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

void DesktopUrlHandlerTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void DesktopUrlHandlerTest::opener_toldWhetherTheDesktopOpenedTheAddress_data()
{
    QTest::addColumn<QString>("opener"); // the script's body; empty: no such program
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("opened");

    // xdg-open on a desktop without a program for the address.
    const QString noMethod = "echo \"xdg-open: no method available for opening '$1'\" >&2\nexit 3";
    const QString opens = "printf '%s' \"$1\" > \"$(dirname \"$0\")/handed\"\nexit 0";
    QTest::newRow("no method, e-mail") << noMethod << "mailto:someone@example.org" << false;
    QTest::newRow("no method, record page") << noMethod << "https://admin.example.org/abc/#/detail/person/42" << false;
    QTest::newRow("no method, error text as the address") << noMethod << "mailto:Error. User Email Not Found" << false;
    QTest::newRow("opener killed") << "kill -9 $$" << "https://admin.example.org/abc/" << false;
    QTest::newRow("opener gone") << "" << "mailto:someone@example.org" << false;
    QTest::newRow("opened, e-mail") << opens << "mailto:someone@example.org" << true;
    QTest::newRow("opened, page") << opens << "https://portals.example.org/jdoe@abc/" << true;
}

void DesktopUrlHandlerTest::opener_toldWhetherTheDesktopOpenedTheAddress()
{
    QFETCH(QString, opener);
    QFETCH(QString, address);
    QFETCH(bool, opened);

    QFile::remove(m_dir.filePath("handed"));
    const QString program = opener.isEmpty() ? m_dir.filePath("missing-opener") : writeOpener("opener", opener);
    RecordingDialogs dialogs;
    DesktopUrlHandler handler(program);
    handler.HandleSchemes(DesktopUrlHandler::Schemes());
    QSignalSpy finished(&handler, &DesktopUrlHandler::Finished);

    // The program's own opener, as the record actions use it.
    UrlOpener::current().open(address);
    // Handed over: nothing is said before the desktop has answered.
    QCOMPARE(dialogs.messages, QStringList());
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);

    QCOMPARE(finished.at(0).at(0).toString(), address);
    QCOMPARE(finished.at(0).at(1).toBool(), opened);
    if (opened) {
        QCOMPARE(dialogs.messages, QStringList());
        QFile handed(m_dir.filePath("handed"));
        QVERIFY(handed.open(QIODevice::ReadOnly));
        QCOMPARE(QUrl::fromEncoded(handed.readAll()), QUrl(address));
    } else {
        QCOMPARE(dialogs.messages, QStringList({UrlOpener::NoProgramMessage(address)}));
    }
}

// Tests capture the addresses through the platform's call by setting their own
// handler for a scheme: it takes the place of the desktop's.
void DesktopUrlHandlerTest::aHandlerSetLater_takesTheAddressesOfItsScheme()
{
    RecordingDialogs dialogs;
    DesktopUrlHandler handler(writeOpener("opener", "exit 3"));
    handler.HandleSchemes(DesktopUrlHandler::Schemes());
    QSignalSpy finished(&handler, &DesktopUrlHandler::Finished);
    Receiver receiver;
    QDesktopServices::setUrlHandler("mailto", &receiver, "take");

    UrlOpener::current().open("mailto:someone@example.org");
    QDesktopServices::unsetUrlHandler("mailto");

    // The call is synchronous: the address has arrived, and no opener ran.
    QCOMPARE(receiver.urls, QStringList({"mailto:someone@example.org"}));
    QCOMPARE(finished.size(), 0);
    QCOMPARE(dialogs.messages, QStringList());
}

// The platform would hand the desktop an invalid address as an empty argument.
void DesktopUrlHandlerTest::invalidAddress_startsNoOpener()
{
    QFile::remove(m_dir.filePath("handed"));
    RecordingDialogs dialogs;
    DesktopUrlHandler handler(writeOpener("opener", "printf '%s' \"$1\" > \"$(dirname \"$0\")/handed\"\nexit 0"));
    QSignalSpy finished(&handler, &DesktopUrlHandler::Finished);

    const QUrl invalid("https://admin.example.invalidjdoe@school.org@demo/#/homepage/main");
    QVERIFY(!invalid.isValid());
    handler.OpenUrl(invalid);

    // Ended at once, as not opened, with no opener started to wait for.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(1).toBool(), false);
    QVERIFY(handler.findChildren<QProcess *>().isEmpty());
    QVERIFY(!QFile::exists(m_dir.filePath("handed")));
}

void DesktopUrlHandlerTest::destroyed_leavesNoWarning_data()
{
    QTest::addColumn<bool>("asTheProgramInstallsIt");
    // As the program does: found on the path (an xdg-open stand-in here) and
    // owned by the application, here by an owner the test ends.
    QTest::newRow("installed for the desktop, owner ends") << true;
    QTest::newRow("made with its opener, deleted") << false;
}

// At a quit the handler ends with its owner, the application: the platform's
// registry must not be left holding it (Qt warns of that and will not cope).
void DesktopUrlHandlerTest::destroyed_leavesNoWarning()
{
    QFETCH(bool, asTheProgramInstallsIt);
    auto owner = std::make_unique<QObject>();
    QPointer<DesktopUrlHandler> handler;
    if (asTheProgramInstallsIt) {
        const QString standIn = writeOpener("xdg-open", "exit 0");
        QVERIFY(!standIn.isEmpty());
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(m_dir.path()) + ':' + path);
        DesktopUrlHandler::InstallForDesktop(owner.get());
        qputenv("PATH", path);
        handler = owner->findChild<DesktopUrlHandler *>();
        if (!handler)
            QSKIP("This platform's open-URL call serves without the program's handler");
    } else {
        handler = new DesktopUrlHandler(writeOpener("opener", "exit 0"), owner.get());
        handler->HandleSchemes(DesktopUrlHandler::Schemes());
    }

    MessageCapture::warnings.clear();
    {
        MessageCapture capture;
        owner.reset();
    }
    QVERIFY(handler.isNull());
    QCOMPARE(MessageCapture::warnings, QStringList());
}

// The program itself at a quit: the application ends, and the handler with it.
void DesktopUrlHandlerTest::quit_printsNoWarning()
{
    QVERIFY(!writeOpener("xdg-open", "exit 0").isEmpty());
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PATH", m_dir.path() + ':' + environment.value("PATH"));
    program.setProcessEnvironment(environment);
    program.start(QCoreApplication::applicationFilePath(), {quitArgument});
    QVERIFY(program.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(program.readAllStandardOutput());
    if (!output.contains("registered"))
        QSKIP("This platform's open-URL call serves without the program's handler");
    QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0,
             qPrintable(output + QString::fromLocal8Bit(program.readAllStandardError())));
}

int main(int argc, char *argv[])
{
    if (argc > 1 && qstrcmp(argv[1], quitArgument) == 0)
        return installHandlerAndQuit(argc, argv);
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    DesktopUrlHandlerTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_desktopurlhandler.moc"
