// Starting an e-mail to the selected person, and copying its key, page or
// e-mail address from the copy menu or the key label.
#include "Window1ActionsFixture.h"

#include "core/storage/Database.h"
#include "support/TestApp.h"
#include "ui/search/Window1.h"
#include "support/Window1TestAccess.h"

#include <QAction>
#include <QLabel>
#include <QPalette>
#include <QTest>
#include <QTimer>

class Window1EmailCopyTest : public QObject, protected Window1ActionsFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { initRun(); }
    void init() { initTest(); }
    void cleanup() { cleanupTest(); }
    void email_onlyASingleAddressIsOpened_data();
    void email_onlyASingleAddressIsOpened();
    void copyMenu_data();
    void copyMenu();
    void keyLabelClick_copiesAndFades();
};

// Only a plain single address is opened. Several addresses, a query part, a line break, or an
// encoded comma or line break each open nothing and give exactly one message.
void Window1EmailCopyTest::email_onlyASingleAddressIsOpened_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<bool>("opened");
    QTest::newRow("ordinary") << "ann@school.org" << true;
    QTest::newRow("two addresses") << "a@x.org,b@y.org" << false;
    QTest::newRow("extra headers") << "a@x.org?bcc=spy@evil.org" << false;
    QTest::newRow("line break") << "a@x.org\r\nBcc: spy@evil.org" << false;
    QTest::newRow("encoded comma") << "a@x.org%2Cb@y.org" << false;
    QTest::newRow("encoded header") << "a@x.org%0ABcc:c@z.org" << false;
}

void Window1EmailCopyTest::email_onlyASingleAddressIsOpened()
{
    QFETCH(QString, email);
    QFETCH(bool, opened);
    // The address is stored with a bound parameter, so it reaches the people row for key 1001
    // exactly as written. ActionEmail on that facstaff selection then works from it.
    Statement s = app()->DB->prepare("UPDATE people SET email_1 = ?1 WHERE person_pk = '1001'");
    s.bindText(1, email);
    s.execute();
    select("1001", "facstaff");
    window()->ActionEmail();
    // When opened, the address is "mailto:" followed by the stored text unchanged.
    QCOMPARE(m_seams->opened.addresses, opened ? QStringList({"mailto:" + email}) : QStringList());
    QCOMPARE(m_seams->dialogs.messages.size(), opened ? 0 : 1);

    // E-mail for a course or a class does nothing at all.
    m_seams->dialogs.messages.clear();
    select("1234", "course");
    window()->ActionEmail();
    QCOMPARE(m_seams->dialogs.messages, QStringList());
}

void Window1EmailCopyTest::copyMenu_data()
{
    // Each row gives the key and kind to select, the copy menu item's text, and the expected
    // clipboard texts and messages.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QStringList>("copied");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("key") << "1001" << "facstaff" << "Record PK" << QStringList({"1001"}) << QStringList();
    QTest::newRow("class page") << "77" << "class" << "Record URL"
                                << QStringList({kAdmin + "abc/#/detail/class/77"}) << QStringList();
    QTest::newRow("e-mail") << "1003" << "parents" << "E-Mail" << QStringList({"pat@home.org"}) << QStringList();
    QTest::newRow("e-mail of a course") << "1234" << "course" << "E-Mail" << QStringList()
                                        << QStringList({"No email for this record type"});
    // An empty key gives "No Match" whatever the kind.
    QTest::newRow("key, none selected") << "" << "course" << "Record PK" << QStringList() << QStringList({"No Match"});
    QTest::newRow("page, none selected") << "" << "facstaff" << "Record URL" << QStringList()
                                         << QStringList({"No Match"});
    // Key 4242 has no people row, so the e-mail lookup finds nothing.
    QTest::newRow("e-mail, no row") << "4242" << "facstaff" << "E-Mail" << QStringList()
                                    << QStringList({"Error. User Email Not Found"});
}

void Window1EmailCopyTest::copyMenu()
{
    QFETCH(QString, key);
    QFETCH(QString, kind);
    QFETCH(QString, item);
    QFETCH(QStringList, copied);
    QFETCH(QStringList, messages);
    select(key, kind);
    copyItem(item)->trigger();
    QCOMPARE(m_seams->clipboard.texts, copied);
    QCOMPARE(m_seams->dialogs.messages, messages);
    // Copying from the menu leaves the fade timer stopped; only a click on the key label starts
    // it.
    QVERIFY(!Window1TestAccess::Timer1(window())->isActive());
}

void Window1EmailCopyTest::keyLabelClick_copiesAndFades()
{
    Window1 *w = window();
    // The window is shown because isVisible is false for any label whose window is hidden.
    w->show();
    // An empty label copies nothing.
    QTest::mouseClick(Window1TestAccess::SelectedPKLabel(w), Qt::LeftButton);
    QCOMPARE(m_seams->clipboard.texts, QStringList());
    QVERIFY(!Window1TestAccess::Timer1(w)->isActive());

    select("12345", "facstaff");
    // The label shows "Record ID: 12345", but the click copies only the key, 12345.
    Window1TestAccess::SelectedPKLabel(w)->setText("Record ID: 12345");
    // Two rounds show that a finished fade can run again from the start.
    for (int round = 0; round < 2; ++round) {
        QTest::mouseClick(Window1TestAccess::SelectedPKLabel(w), Qt::LeftButton);
        QCOMPARE(m_seams->clipboard.texts.size(), round + 1);
        QCOMPARE(m_seams->clipboard.texts.last(), QString("12345"));
        // A click swaps the key label for the copied label at full alpha 255 and starts the timer.
        QVERIFY(!Window1TestAccess::SelectedPKLabel(w)->isVisible());
        QVERIFY(Window1TestAccess::CopiedLabel1(w)->isVisible());
        QVERIFY(Window1TestAccess::Timer1(w)->isActive());
        QCOMPARE(Window1TestAccess::CopiedLabel1(w)->palette().color(QPalette::WindowText).alpha(), 255);

        Window1TestAccess::Timer1(w)->stop(); // the test drives the ticks
        // Each tick lowers the alpha by one, so 254 ticks take it from 255 to 1 with the copied
        // label still shown.
        for (int tick = 0; tick < 254; ++tick)
            w->Timer1_Action();
        QVERIFY(Window1TestAccess::CopiedLabel1(w)->isVisible());
        QCOMPARE(Window1TestAccess::CopiedLabel1(w)->palette().color(QPalette::WindowText).alpha(), 1);
        // The timer is restarted so that the last tick's stop shows as isActive turning false.
        Window1TestAccess::Timer1(w)->start();
        // At alpha 0 the fade ends: the timer stops, the copied label hides and the key label
        // returns.
        w->Timer1_Action(); // the 255th tick ends the fade
        QVERIFY(!Window1TestAccess::Timer1(w)->isActive());
        QVERIFY(!Window1TestAccess::CopiedLabel1(w)->isVisible());
        QVERIFY(Window1TestAccess::SelectedPKLabel(w)->isVisible());
        // The next fade starts from opaque again.
        QCOMPARE(Window1TestAccess::CopiedLabel1(w)->palette().color(QPalette::WindowText).alpha(), 255);
    }
}

TESSORIN_APP_TEST_MAIN(Window1EmailCopyTest)
#include "tst_window1_emailcopy.moc"
