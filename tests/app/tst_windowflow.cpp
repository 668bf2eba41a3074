// Which window comes next: at start from the state of the local database, after
// the agreement and after setup; one window on screen each time.
#include "app/WindowFlow.h"
#include "core/storage/Database.h"
#include "support/CurrentTestApp.h"
#include "support/WindowTesting.h"
#include "ui/search/Window1.h"
#include "ui/desktop/MainScreen.h"
#include "ui/shell/Navigator.h"

#include <QLineEdit>
#include <QTest>

using namespace WindowTesting;
using Step = Navigator::Step;

namespace {

QString shownWindow()
{
    QStringList shown;
    if (agreementShown())
        shown.append("agreement");
    if (setupShown())
        shown.append("setup");
    if (mainWindowShown())
        shown.append("search");
    return shown.join('+');
}

} // namespace

Q_DECLARE_METATYPE(Navigator::Step)

class WindowFlowTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void nextWindow_followsTheDatabase_data();
    void nextWindow_followsTheDatabase();
};

void WindowFlowTest::init()
{
    app()->removeData();
}

void WindowFlowTest::nextWindow_followsTheDatabase_data()
{
    QTest::addColumn<Step>("step");
    // "none": no database yet; "no row": an existing file without that setting.
    QTest::addColumn<QString>("eula");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("shown");

    QTest::newRow("first start") << Step::Start << "none" << "none" << "agreement";
    QTest::newRow("neither") << Step::Start << "False" << "False" << "agreement";
    QTest::newRow("agreement only") << Step::Start << "True" << "False" << "setup";
    QTest::newRow("both") << Step::Start << "True" << "True" << "search";
    QTest::newRow("both, other case") << Step::Start << "TRUE" << "true" << "search";
    QTest::newRow("agreement in lower case") << Step::Start << "true" << "FALSE" << "setup";
    QTest::newRow("setup without agreement") << Step::Start << "False" << "True" << "agreement";
    QTest::newRow("empty agreement") << Step::Start << "" << "True" << "agreement";
    QTest::newRow("other text") << Step::Start << "yes" << "True" << "agreement";
    QTest::newRow("file from before the assistant") << Step::Start << "True" << "no row" << "search";

    QTest::newRow("accepted, setup to do") << Step::AgreementAccepted << "True" << "False" << "setup";
    QTest::newRow("accepted, setup done") << Step::AgreementAccepted << "True" << "True" << "search";
    // After Accept only setup_done counts, as the agreement's own write may have failed.
    QTest::newRow("accepted, not stored") << Step::AgreementAccepted << "False" << "False" << "setup";

    QTest::newRow("setup done") << Step::SetupDone << "True" << "True" << "search";
    // "Done!" leads on even when its write of setup_done failed.
    QTest::newRow("setup done, not stored") << Step::SetupDone << "True" << "False" << "search";
}

void WindowFlowTest::nextWindow_followsTheDatabase()
{
    QFETCH(Step, step);
    QFETCH(QString, eula);
    QFETCH(QString, setup);
    QFETCH(QString, shown);

    if (eula != "none") {
        app()->Event_Open();
        app()->SetPref("eula_accept", eula);
        if (setup == "no row")
            app()->DB->execute("DELETE FROM preferences WHERE key = 'setup_done'");
        else
            app()->SetPref("setup_done", setup);
        app()->restart();
    }
    app()->Event_Open();
    if (step != Step::Start) {
        // The window that came before has gone; the flow goes on from there.
        app()->DeleteWindows();
        app()->navigator().ShowNext(step);
    }
    QCOMPARE(shownWindow(), shown);

    if (shown != "search")
        return;
    QLineEdit *field = Window1::instance()->SearchComboBox;
    QVERIFY(!field->hasSelectedText());
    if (step == Step::SetupDone) {
        Window1 *window = Window1::instance();
        QVERIFY(field->isEnabled());
        QCOMPARE(window->focusWidget(), field);
        QCOMPARE(window->pos(), MainScreen::CentredPosition(MainScreen::Size(), MainScreen::FinalSize(window)));
    }
}

TESSORIN_APP_TEST_MAIN(WindowFlowTest)
#include "tst_windowflow.moc"
