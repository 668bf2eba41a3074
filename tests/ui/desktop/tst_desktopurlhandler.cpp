// Addresses handed to a desktop whose opener reports by its exit status: the
// program's opener learns whether the desktop opened them, and tells the user
// when it did not, in the box that names the address to copy.
#include "support/RecordingDialogs.h"
#include "ui/desktop/DesktopUrlHandler.h"
#include "ui/desktop/UrlOpener.h"

#include <QDesktopServices>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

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

QTEST_MAIN(DesktopUrlHandlerTest)
#include "tst_desktopurlhandler.moc"
