#include "core/net/ServiceConfig.h"
#include "support/RecordingUrlOpener.h"
#include "support/TestApp.h"
#include "support/TestHooks.h"
#include "support/WindowTesting.h"
#include "ui/about/AboutContainerControl.h"
#include "ui/about/AboutWindow.h"
#include "ui/desktop/MainScreen.h"
#include "ui/desktop/Pictures.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <optional>


class AboutTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void centredLeft_cutsTowardsZero_data();
    void centredLeft_cutsTowardsZero();
    void panel_showsIconNameTaglineAndVersion();
    void panel_leavesTheCanvasEmptyWithoutTheIcon();
    void window_holdsThePanelCreditsAndCopyright();
    void window_cannotBeResized();
    void secondAbout_bringsTheSameWindowForward();
    void window_closes_data();
    void window_closes();
    void creditLabel_opensItsAddress_data();
    void creditLabel_opensItsAddress();
    void appIconCredit_withoutAddress_namesTheProject();

private:
    // Test-only credit addresses; the credit tests compare the label texts and the opened
    // addresses against these exact strings.
    QString m_iconsUrl = "https://icons.example.test/source";
    QString m_appIconUrl = "https://appicon.example.test/";
    // Held in an optional so that it is made in initTestCase and dropped in cleanupTestCase, and
    // lives across every test in between.
    std::optional<TestHooks> m_hooks;
};

void AboutTest::initTestCase()
{
    m_hooks.emplace();
    ServiceConfig &config = m_hooks->services();
    config.iconsCreditUrl = m_iconsUrl;
    config.appIconCreditUrl = m_appIconUrl;
    config.copyright = "Copyright © 2026 Test Maker";
}

void AboutTest::cleanupTestCase()
{
    m_hooks.reset();
}

void AboutTest::cleanup()
{
    // Posted deferred deletions are run at once, so a window closed or deleted with deleteLater is
    // gone before the next test calls AboutWindow::instance().
    App::DeleteWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void AboutTest::centredLeft_cutsTowardsZero_data()
{
    QTest::addColumn<int>("hostWidth");
    QTest::addColumn<int>("left");
    // The left edge is (hostWidth - 252) / 2 in integer division, for example (600 - 252) / 2 =
    // 174, and 601 gives 349 / 2 = 174.5, cut to 174.
    QTest::newRow("about box") << 600 << 174;
    QTest::newRow("odd width") << 601 << 174;
    QTest::newRow("odd width, next") << 603 << 175;
    QTest::newRow("as wide as the panel") << 252 << 0;
    // Cut towards zero, not floored: 251 gives -1 / 2 = -0.5, which becomes 0, and 249 gives -3 /
    // 2 = -1.5, which becomes -1.
    QTest::newRow("one narrower") << 251 << 0;
    QTest::newRow("three narrower") << 249 << -1;
}

void AboutTest::centredLeft_cutsTowardsZero()
{
    QFETCH(int, hostWidth);
    QFETCH(int, left);
    QCOMPARE(AboutContainerControl::CentredLeft(hostWidth), left);
}

void AboutTest::panel_showsIconNameTaglineAndVersion()
{
    AboutContainerControl panel;
    QCOMPARE(panel.size(), QSize(252, 235));
    QCOMPARE(panel.autoFillBackground(), false);
    QCOMPARE(panel.focusPolicy(), Qt::NoFocus);

    // The icon is centred in the 252-wide panel: (252 - 100) / 2 = 76. The name and version labels
    // share that column.
    QCOMPARE(panel.Canvas1->geometry(), QRect(76, 20, 100, 100));
    // Equal cache keys mean the canvas shows the same pixmap that appicon100() gives for this
    // panel's device pixel ratio.
    QCOMPARE(panel.Canvas1->pixmap().cacheKey(),
             appicon100().pixmap(QSize(100, 100), panel.devicePixelRatioF()).cacheKey());
    QCOMPARE(panel.Label1->geometry(), QRect(76, 132, 100, 20));
    QCOMPARE(panel.Label1->text(), QString("Tessorin"));
    QVERIFY(panel.Label1->font().bold());
    // The tagline runs from 20 to 232, leaving a 20-pixel margin on each side, because it is wider
    // than the 100-pixel column.
    QCOMPARE(panel.Label6->geometry(), QRect(20, 164, 212, 20));
    QCOMPARE(panel.Label6->text(), QString("Don't search without it!"));
    QVERIFY(panel.Label6->sizeHint().width() <= panel.Label6->width()); // shown whole
    QCOMPARE(panel.Label2->geometry(), QRect(76, 195, 100, 20));
    QCOMPARE(panel.Label2->text(), QString("Version 1.0.10"));
    for (const QLabel *label : {panel.Label1, panel.Label6, panel.Label2}) {
        QCOMPARE(label->alignment(), Qt::AlignCenter);
        // Only the name label is bold, and all three labels are centred.
        QVERIFY(!label->font().bold() || label == panel.Label1);
    }
}

void AboutTest::panel_leavesTheCanvasEmptyWithoutTheIcon()
{
    QTemporaryDir empty;
    TestHooks hooks;
    // With an empty pictures folder no icon can be loaded, so the canvas stays empty while the
    // version text is still set.
    hooks.setPicturesFolder(empty.path());
    AboutContainerControl panel;
    QVERIFY(panel.Canvas1->pixmap().isNull());
    QCOMPARE(panel.Label2->text(), QString("Version 1.0.10"));
}

void AboutTest::window_holdsThePanelCreditsAndCopyright()
{
    AboutWindow *about = AboutWindow::instance();
    QCOMPARE(about->windowTitle(), QString("About"));
    QCOMPARE(about->centralWidget()->size(), QSize(600, 400));
    // The panel's left edge is CentredLeft(600) = 174. The OK button is centred in the same way:
    // (600 - 80) / 2 = 260.
    QCOMPARE(about->Panel->geometry(), QRect(174, 20, 252, 235));
    QCOMPARE(about->PushButton1->geometry(), QRect(260, 264, 80, 20));
    QCOMPARE(about->PushButton1->text(), QString("OK"));
    // As the default button, OK is what Return presses in window_closes.
    QVERIFY(about->PushButton1->isDefault());
    QCOMPARE(about->Label5->text(), "Icons Credit: " + m_iconsUrl);
    QCOMPARE(about->Label4->text(), "App Icon Credit: " + m_appIconUrl);
    QCOMPARE(about->Label3->text(), QString("Copyright © 2026 Test Maker"));
    // Each line centred under the panel, at its own height.
    for (const auto &[label, top] : {std::pair{about->Label5, 296}, {about->Label4, 328}, {about->Label3, 360}}) {
        QCOMPARE(label->y(), top);
        QCOMPARE(label->geometry().center().x(), about->Panel->geometry().center().x());
        QVERIFY(label->width() >= label->sizeHint().width()); // not cut off
    }
    const Qt::WindowFlags flags = about->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    // A maximize hint is kept and no minimize hint is given, even though the size is fixed.
    QVERIFY(flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
}

void AboutTest::window_cannotBeResized()
{
    AboutWindow *about = AboutWindow::instance();
    about->Show();
    QVERIFY(QTest::qWaitForWindowExposed(about));
    const QSize size = about->size();
    // Show places the window with the same screen-centring sum that tst_mainscreen checks.
    QCOMPARE(about->pos(), MainScreen::CentredPosition(MainScreen::Size(), size));
    QCOMPARE(about->minimumSize(), size);
    QCOMPARE(about->maximumSize(), size);
    // A larger resize is held back by the equal minimum and maximum sizes, so the size and the
    // panel's 174 offset stay as they were.
    about->resize(size + QSize(300, 200));
    QCOMPARE(about->size(), size);
    // The panel stays centred in the window.
    QCOMPARE(about->Panel->mapTo(about, QPoint(0, 0)).x(), 174);
    QCOMPARE(about->centralWidget()->size(), QSize(600, 400));
}

void AboutTest::secondAbout_bringsTheSameWindowForward()
{
    // A QPointer, so the deferred deletion after the close shows up as null.
    QPointer<AboutWindow> first = AboutWindow::instance();
    first->Show();
    QVERIFY(QTest::qWaitForWindowActive(first));
    QWidget other;
    // Another window is brought forward first, so the second Show has to activate the existing
    // About window again.
    QVERIFY(WindowTesting::bringToFront(&other));

    AboutWindow::instance()->Show();
    QCOMPARE(AboutWindow::instance(), first.data());
    QTRY_COMPARE(QApplication::activeWindow(), first.data());
    int shown = 0;
    for (QWidget *window : QApplication::topLevelWidgets())
        shown += qobject_cast<AboutWindow *>(window) && window->isVisible() ? 1 : 0;
    QCOMPARE(shown, 1);

    // Once closed, the next About opens a new window.
    first->close();
    // exists() is already false right after the close, while the object itself is deleted later,
    // which is why isNull is polled with QTRY.
    QVERIFY(!AboutWindow::exists());
    QTRY_VERIFY(first.isNull());
    QVERIFY(AboutWindow::instance());
}

void AboutTest::window_closes_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("OK button") << "click";
    QTest::newRow("Return") << "return";
    QTest::newRow("Close Window") << "shortcut";
}

void AboutTest::window_closes()
{
    QFETCH(QString, how);
    QPointer<AboutWindow> about = AboutWindow::instance();
    QVERIFY(WindowTesting::bringToFront(about));
    if (how == "click")
        QTest::mouseClick(about->PushButton1, Qt::LeftButton);
    else if (how == "return")
        QTest::keyClick(about->windowHandle(), Qt::Key_Return);
    else
        QTest::keyClick(about->windowHandle(), Qt::Key_W, Qt::ControlModifier);
    QVERIFY(!AboutWindow::exists());
    QTRY_VERIFY(about.isNull());
}

void AboutTest::creditLabel_opensItsAddress_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("address");
    QTest::newRow("icons") << "Label5" << m_iconsUrl;
    QTest::newRow("app icon") << "Label4" << m_appIconUrl;
}

void AboutTest::creditLabel_opensItsAddress()
{
    QFETCH(QString, label);
    QFETCH(QString, address);
    RecordingUrlOpener opener;
    AboutWindow *about = AboutWindow::instance();
    QVERIFY(WindowTesting::bringToFront(about));

    // Looked up by object name, so the credit labels must keep the names Label5 and Label4.
    auto *link = about->findChild<QLabel *>(label);
    QTest::mouseClick(link, Qt::LeftButton);
    QCOMPARE(opener.addresses, QStringList({address}));
    // A release outside the label opens nothing.
    QTest::mousePress(link, Qt::LeftButton);
    // The press lands on the label, but the release at (-5, -5) falls outside it, so no second
    // address is recorded.
    QTest::mouseRelease(link, Qt::LeftButton, {}, QPoint(-5, -5));
    QCOMPARE(opener.addresses.size(), 1);
    QVERIFY(about->isVisible());
}

// A build without an address for the application icon's credit names the
// project, whose own icon it is, and the line opens nothing.
void AboutTest::appIconCredit_withoutAddress_namesTheProject()
{
    // The cleared address lives only in this local hooks object, and the window is made after it
    // is cleared.
    TestHooks hooks;
    hooks.services().appIconCreditUrl.clear();
    RecordingUrlOpener opener;
    AboutWindow *about = AboutWindow::instance();
    QVERIFY(WindowTesting::bringToFront(about));
    QCOMPARE(about->Label4->text(), QString("App Icon Credit: The Tessorin authors"));
    QVERIFY(about->Label4->width() >= about->Label4->sizeHint().width());
    QTest::mouseClick(about->Label4, Qt::LeftButton);
    QCOMPARE(opener.addresses, QStringList());
    QVERIFY(about->isVisible());
}

TESSORIN_APP_TEST_MAIN(AboutTest)
#include "tst_about.moc"
