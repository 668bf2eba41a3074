// The sync through the real panel and search window, against a loopback HTTPS
// server: a run that fills the search and asks the secret store once, that
// nothing but the cancel keys gets in while a sync runs, where the keyboard is
// once it has ended, and an engine search that never holds it up.
#include "SyncPanelFixture.h"

#include "core/search/DirectorySearch.h"
#include "core/search/ResultListModel.h"
#include "core/search/SearchSession.h"
#include "core/secrets/SecretStore.h"
#include "core/storage/Database.h"
#include "core/storage/PersonCount.h"
#include "support/DirectoryFixture.h"
#include "support/MemorySecretStore.h"
#include "support/TestApp.h"
#include "support/RecordingDialogs.h"
#include "ui/search/Window1.h"
#include "ui/settings/PrefWindow.h"
#include "ui/sync/APIContainerControl.h"
#include "ui/sync/BusyWheel.h"
#include "support/Window1TestAccess.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace SyncPanelTesting;

class SyncPanelRunTest : public QObject, protected SyncPanelFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { initRun(); }
    void init() { initTest(); }
    void cleanup() { cleanupTest(); }
    void updateCachedData_fillsTheSearch();
    void updateCachedData_readsTheStoredPasswordOnce();
    void updateCachedData_withoutASearchWindow_makesNone();
    void duringASync_onlyTheCancelKeysGetIn();
    void afterASync_theFocusIsOnTheButtonAgain_data();
    void afterASync_theFocusIsOnTheButtonAgain();
    void engineSearch_neverHoldsUpTheSync();
};

void SyncPanelRunTest::updateCachedData_fillsTheSearch()
{
    Window1 *window = Window1::instance();
    window->SearchComboBox->setEnabled(false);
    APIContainerControl *panel = openPanel();
    QTest::mouseClick(panel->UpdateCacheButton, Qt::LeftButton);

    QCOMPARE(m_server.targets.size(), 5);
    QCOMPARE(m_server.targets.first(), QString("/abc/v2/facstaff.json?roles=1,2&count=1000&page=1"));
    QCOMPARE(m_seams->dialogs.messages, QStringList());
    QCOMPARE(app()->reports.size(), 0);
    QCOMPARE(panel->RecordCountLabel->text(), QString("Person Records: 1"));
    QCOMPARE(window->RecordCountLabel->text(), QString("Person Records: 1"));
    QVERIFY(panel->DataCacheLabel->text().startsWith("Last data cached: "));
    QVERIFY(!panel->DataCacheLabel->text().endsWith("Never"));
    QCOMPARE(window->DataCacheLabel->text(), panel->DataCacheLabel->text());
    QVERIFY(panel->UpdateCacheButton->isEnabled());
    QVERIFY(panel->ProgressWheel1->isHidden());
    QCOMPARE(panel->CancelCacheLabel->text(), QString());

    QVERIFY(window->SearchComboBox->isEnabled());
    window->SearchComboBox->setText("o'bri");
    QCOMPARE(Window1TestAccess::ListModel(window)->rowCount(), 1);
    QVERIFY(Window1TestAccess::ListModel(window)->row(0).text.contains("O'Brien"));
}

void SyncPanelRunTest::updateCachedData_readsTheStoredPasswordOnce()
{
    // The password kept in the secret store, and nothing typed anew.
    app()->SetPref("short_code", "abc");
    app()->SetPref("api_username", "api");
    app()->SetPref("save_api_token", "True");
    MemorySecretStore *store = app()->memoryStore();
    store->items.insert(SecretStore::apiPasswordKey(), "pw");
    PrefWindow::instance()->Show();
    APIContainerControl *panel = PrefWindow::instance()->APIContainerControl1;
    store->reads = 0;
    QTest::mouseClick(panel->UpdateCacheButton, Qt::LeftButton);
    QCOMPARE(m_server.targets.size(), 5);
    QCOMPARE(m_seams->dialogs.messages, QStringList());
    QCOMPARE(panel->RecordCountLabel->text(), QString("Person Records: 1"));
    // The button's check, the run's own and its requests go by one reading.
    QCOMPARE(store->reads, 1);
}

void SyncPanelRunTest::updateCachedData_withoutASearchWindow_makesNone()
{
    // The parties that exist hear the run; a window that does not is not made
    // to hear it.
    delete Window1::instance();
    QVERIFY(!Window1::exists());
    APIContainerControl *panel = openPanel();
    QTest::mouseClick(panel->UpdateCacheButton, Qt::LeftButton);
    QCOMPARE(m_server.targets.size(), 5);
    QCOMPARE(m_seams->dialogs.messages, QStringList());
    QCOMPARE(panel->RecordCountLabel->text(), QString("Person Records: 1"));
    QCOMPARE(app()->personCount().Value(), 1);
    QVERIFY(!Window1::exists());
}

void SyncPanelRunTest::duringASync_onlyTheCancelKeysGetIn()
{
    Window1 *window = Window1::instance();
    window->BevelButtonImpersonate->setEnabled(true);
    APIContainerControl *panel = openPanel();
    PrefWindow *prefs = PrefWindow::instance();
    QStringList seenDuringRun;
    m_duringRequest = [&] {
        if (m_server.targets.size() != 2)
            return;
        // The sync shows that it is busy and how to stop it.
        seenDuringRun << panel->CancelCacheLabel->text() << window->DataCacheLabel->text()
                      << window->RecordCountLabel->text();
        QVERIFY(!panel->UpdateCacheButton->isEnabled());
        QVERIFY(panel->ProgressWheel1->isVisible());
        // Typing, clicking and closing do nothing.
        QTest::keyClicks(panel->findChild<QLineEdit *>("TextField1"), "xyz");
        QTest::mouseClick(panel->SavePasswordCheckBox, Qt::LeftButton, {}, QPoint(5, 10));
        prefs->close();
        window->close();
        QVERIFY(prefs->isVisible());
        QVERIFY(!app()->quitRequested());
        // The cancel key does.
        QTest::keyClick(panel->findChild<QLineEdit *>("TextField1"), Qt::Key_Escape);
    };
    QTest::mouseClick(panel->UpdateCacheButton, Qt::LeftButton);
    m_duringRequest = nullptr;

    QCOMPARE(seenDuringRun, (QStringList{APIContainerControl::CancelHint(), "Last data cached: Sync in progress",
                                         "Loading: students"}));
    QCOMPARE(m_server.targets.size(), 2);
    QCOMPARE(panel->findChild<QLineEdit *>("TextField1")->text(), QString(" abc "));
    QCOMPARE(app()->GetPref("save_api_token"), QString("False"));
    QCOMPARE(app()->DB->scalar("SELECT count(*) FROM people"), QString("0"));
    QCOMPARE(panel->DataCacheLabel->text(), QString("Last data cached: Canceled"));
    QCOMPARE(window->DataCacheLabel->text(), QString("Last data cached: Canceled"));
    QCOMPARE(window->RecordCountLabel->text(), QString("Person Records: 0"));
    // Nothing was cached before: the state without data, and no line on a kept directory.
    QCOMPARE(panel->SyncOutcomeLabel->text(), QString());
    QVERIFY(!window->SearchComboBox->isEnabled());
    QCOMPARE(window->BevelButtonRecord->text(), "Course Record" + WindowTesting::captionSuffix("1"));
    for (QToolButton *button : {window->BevelButtonRecord, window->BevelButtonCopy, window->BevelButtonEmail,
                                window->BevelButtonPortal, window->BevelButtonIAM, window->BevelButtonImpersonate})
        QVERIFY2(!button->isEnabled(), qPrintable(button->objectName()));
    QVERIFY(panel->UpdateCacheButton->isEnabled());
    // Input is taken again once the sync has ended.
    QTest::mouseClick(panel->SavePasswordCheckBox, Qt::LeftButton, {}, QPoint(5, 10));
    QCOMPARE(app()->GetPref("save_api_token"), QString("True"));
}

void SyncPanelRunTest::afterASync_theFocusIsOnTheButtonAgain_data()
{
    QTest::addColumn<QString>("end");
    QTest::newRow("completed") << "completed";
    QTest::newRow("cancelled") << "cancelled";
    QTest::newRow("failed") << "failed";
}

// Started from the keyboard, a sync leaves the keyboard where it was, whatever
// took the focus while the button was disabled.
void SyncPanelRunTest::afterASync_theFocusIsOnTheButtonAgain()
{
    QFETCH(QString, end);
    APIContainerControl *panel = openPanel();
    PrefWindow *prefs = PrefWindow::instance();
    QVERIFY(WindowTesting::bringToFront(prefs));
    panel->UpdateCacheButton->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), panel->UpdateCacheButton);
    m_brokenSecondReply = end == "failed";
    m_duringRequest = [&] {
        if (end == "cancelled" && m_server.targets.size() == 2)
            QTest::keyClick(prefs->windowHandle(), Qt::Key_Escape);
    };

    WindowTesting::press(prefs, Qt::Key_Space);
    if (end == "failed") {
        // The broken reply ends the run once its mapping is taken up, at most
        // two pages later.
        QVERIFY2(m_server.targets.size() >= 2 && m_server.targets.size() <= 4,
                 qPrintable(QString::number(m_server.targets.size())));
    } else {
        QCOMPARE(m_server.targets.size(), end == "completed" ? 5 : 2);
    }
    QCOMPARE(app()->reports.size(), end == "failed" ? 1 : 0);
    QVERIFY(panel->UpdateCacheButton->isEnabled());
    QCOMPARE(prefs->focusWidget(), panel->UpdateCacheButton);
    // A failure's report window is in front; otherwise the keyboard is on the button.
    if (end != "failed")
        QCOMPARE(QApplication::focusWidget(), panel->UpdateCacheButton);
}

void SyncPanelRunTest::engineSearch_neverHoldsUpTheSync()
{
    // A last name of forty "a", and a text with "%" and a character the index
    // leaves to the engine, whose own LIKE would take seconds over that name
    // and hold the file while the sync commits.
    Window1 *window = Window1::instance();
    DirectoryFixture::addPerson(*app()->DB, {.first = "Ann", .last = QString(40, 'a'), .key = "forty"});
    QVERIFY(WindowTesting::directoryRewritten());
    const QString text = QString("a%").repeated(8) + QChar(0xFFFD);
    window->SearchComboBox->setText(text);
    APIContainerControl *panel = openPanel();
    QTest::mouseClick(panel->UpdateCacheButton, Qt::LeftButton);

    QCOMPARE(m_seams->dialogs.messages, QStringList());
    QCOMPARE(app()->reports.size(), 0);
    QCOMPARE(panel->RecordCountLabel->text(), QString("Person Records: 1"));
    QVERIFY(!panel->DataCacheLabel->text().endsWith("Never"));
    // The text in the field is searched again, on the new directory.
    DirectorySearch search(app()->DB.get(), nullptr);
    QTRY_VERIFY(!window->Search()->IsPending());
    QCOMPARE(Window1TestAccess::ListModel(window)->rows(), search.Search(text, DirectorySearch::All));
    window->SearchComboBox->setText("a");
    QCOMPARE(Window1TestAccess::ListModel(window)->rows(), search.Search("a", DirectorySearch::All));
    QVERIFY(!Window1TestAccess::ListModel(window)->rows().isEmpty());
}

TESSORIN_APP_TEST_MAIN(SyncPanelRunTest)
#include "tst_syncpanel_run.moc"
