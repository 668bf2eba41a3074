// The program's opener hands an address to the platform's open-URL call only
// when it parses as a valid, absolute address: the platform would hand the
// desktop an empty one otherwise, and the user would see nothing at all.
// Instead the user gets the box that names the address to copy.
#include "support/RecordingDialogs.h"
#include "ui/desktop/UrlOpener.h"

#include <QDesktopServices>
#include <QTest>
#include <QUrl>

namespace {

// Stands in for the desktop: records what the platform's open-URL call hands
// over for its schemes, and takes it.
class Receiver : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public Q_SLOTS:
    void take(const QUrl &url) { urls.append(url); }
};

const QStringList schemes = {"https", "http", "mailto"};

} // namespace

class UrlOpenerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void handedOverOnlyWhenValid_data();
    void handedOverOnlyWhenValid();

private:
    Receiver m_receiver;
};

void UrlOpenerTest::init()
{
    m_receiver.urls.clear();
    for (const QString &scheme : schemes)
        QDesktopServices::setUrlHandler(scheme, &m_receiver, "take");
}

void UrlOpenerTest::cleanup()
{
    for (const QString &scheme : schemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

void UrlOpenerTest::handedOverOnlyWhenValid_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("valid");

    // An e-mail address as the user name ("email_1" as the user-name column),
    // joined to an administrative base without its closing "/": the user name
    // runs into the host, and the "@" make the host part invalid.
    QTest::newRow("impersonation, e-mail user name, base without its /")
        << "https://admin.example.invalidanthony.oboyle@home.example@demo/#/homepage/main" << false;
    QTest::newRow("portal, e-mail user name, base without its /")
        << "https://portals.example.invalidjdoe@school.org@demo/" << false;
    QTest::newRow("blank in the host") << "https://admin.example invalid/demo/#/detail/person/1" << false;
    QTest::newRow("port out of range") << "https://admin.example.invalid:99999/demo/" << false;
    QTest::newRow("unclosed bracket of the host") << "http://[::1/demo/" << false;
    QTest::newRow("no scheme") << "admin.example.invalid/demo/#/detail/person/1" << false;

    // The same with a base in its right form, and what the program's texts put
    // into an address: handed over as they are.
    QTest::newRow("impersonation, e-mail user name")
        << "https://admin.example.invalid/anthony.oboyle@home.example@demo/#/homepage/main" << true;
    QTest::newRow("portal suffix with blanks") << "https://portals.example.invalid/jdoe@demo/staff home" << true;
    QTest::newRow("apostrophe in the user name")
        << "https://admin.example.invalid/o'brien@demo/#/homepage/main" << true;
    QTest::newRow("error text as an e-mail address") << "mailto:Error. User Email Not Found" << true;
    QTest::newRow("plain http") << "http://admin.example.invalid/demo/#/detail/class/7" << true;
}

void UrlOpenerTest::handedOverOnlyWhenValid()
{
    QFETCH(QString, address);
    QFETCH(bool, valid);
    RecordingDialogs dialogs;

    UrlOpener::current().open(address);

    if (valid) {
        QCOMPARE(m_receiver.urls, QList<QUrl>({QUrl(address)}));
        QCOMPARE(dialogs.messages, QStringList());
    } else {
        // The call is synchronous: had it been handed over, the receiver would hold it now.
        QCOMPARE(m_receiver.urls, QList<QUrl>());
        QCOMPARE(dialogs.messages, QStringList({UrlOpener::InvalidAddressMessage(address)}));
        QVERIFY(dialogs.messages.at(0).endsWith("to copy by hand:\n\n" + address));
    }
}

QTEST_MAIN(UrlOpenerTest)
#include "tst_urlopener.moc"
