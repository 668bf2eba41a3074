#include "core/settings/SettingKeys.h"
#include "core/storage/PersonCount.h"
#include "core/sync/ApiPassword.h"
#include "support/CurrentTestApp.h"
#include "support/TemporaryDatabase.h"
#include "support/WindowTesting.h"
#include "ui/search/Window1.h"
#include "ui/settings/GeneralPrefsContainerControl.h"
#include "ui/settings/PrefWindow.h"
#include "ui/shell/Navigator.h"
#include "ui/shell/WindowServices.h"
#include "ui/sync/APIContainerControl.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <memory>

using namespace WindowTesting;

namespace {

// Services over a database of their own, apart from the application object's:
// what a window reads and writes through them shows it used what it was handed.
class SeparateServices : public WindowServices
{
public:
    std::shared_ptr<Database> database() override { return store.DB; }
    Preferences settings() override { return store.preferences(); }
    SecretStore *secrets() override { return store.store.get(); }
    ApiPassword apiPassword() override { return ApiPassword(settings(), secrets(), QString()); }
    void keepApiPassword(const QString &) override { }
    ErrorSink &errors() override { return sink; }
    Navigator &navigator() override { return windows; }
    PersonCount &personCount() override { return count; }
    QString deviceId() override { return QString(); }
    QString updateServiceUrl() override { return QString(); }
    bool &updateCheckFromMenu() override { return fromMenu; }
    bool closeWindowsToQuit() override
    {
        ++quitAsked;
        return false;
    }
    void quit(int) override { ++quitAsked; }

    TemporaryDatabase store;
    RecordingErrorSink sink;
    Navigator windows;
    PersonCount count{[this] { return store.DB; }, &sink};
    bool fromMenu = false;
    int quitAsked = 0;
};

} // namespace

class WindowServicesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void page_readsAndWritesTheHandedSettings();
    void preferences_handTheirServicesToThePanels();
    void searchWindow_asksTheHandedServicesToQuit();

private:
    std::shared_ptr<SeparateServices> m_services;
};

void WindowServicesTest::init()
{
    app()->removeData();
    app()->Event_Open();
    App::DeleteWindows();
    m_services = std::make_shared<SeparateServices>();
    QVERIFY2(m_services->store.reset(), qPrintable(m_services->store.failure));
}

void WindowServicesTest::cleanup()
{
    App::DeleteWindows();
    m_services.reset();
    app()->restart();
}

void WindowServicesTest::page_readsAndWritesTheHandedSettings()
{
    app()->SetPref("send_usage_info", "False");
    m_services->store.SetPref("send_usage_info", "True");
    QWidget host;
    auto *page = new GeneralPrefsContainerControl(&host);
    QVERIFY(!page->CheckBox2->isChecked());
    page->setServices(m_services);
    page->CheckBox2_Open();
    QVERIFY(page->CheckBox2->isChecked());
    QVERIFY(bringToFront(&host));
    page->CheckBox2->setFocus();
    QTest::keyClick(page->CheckBox2, Qt::Key_Space);
    QCOMPARE(m_services->store.GetPref("send_usage_info"), "False");
    QCOMPARE(app()->GetPref("send_usage_info"), "False");
    QCOMPARE(app()->reports.size(), 0);
}

void WindowServicesTest::preferences_handTheirServicesToThePanels()
{
    app()->SetPref("short_code", "app");
    m_services->store.SetPref("short_code", "handed");
    m_services->store.SetPref("setup_done", "True");
    PrefWindow *window = PrefWindow::instance();
    window->setServices(m_services);
    window->APIContainerControl1->Event_Open();
    QCOMPARE(window->APIContainerControl1->findChild<QLineEdit *>("TextField1")->text(), "handed");
    window->GeneralPrefs->CheckBox2_Open();
    QCOMPARE(window->GeneralPrefs->CheckBox2->isChecked(),
             m_services->store.preferences().BoxChecked(SettingKeys::SendUsageInfo));
}

void WindowServicesTest::searchWindow_asksTheHandedServicesToQuit()
{
    Window1 *window = Window1::instance();
    window->setServices(m_services);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // The handed services refuse: the window stays open.
    QVERIFY(!window->close());
    QCOMPARE(m_services->quitAsked, 1);
    QVERIFY(window->isVisible());
}

TESSORIN_APP_TEST_MAIN(WindowServicesTest)
#include "tst_windowservices.moc"
