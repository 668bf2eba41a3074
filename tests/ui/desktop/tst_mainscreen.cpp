/*
 * Checks MainScreen's centring: CentredPosition halves the difference between screen and window
 * size with integer division, cutting towards zero. Centre places a window that was never shown at
 * the position its final, post-show size calls for.
 */
#include "ui/desktop/MainScreen.h"

#include <QApplication>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>

class MainScreenTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void centredPosition_truncatesTowardZero_data();
    void centredPosition_truncatesTowardZero();
    void centre_usesTheSizeTheWindowWillHave_data();
    void centre_usesTheSizeTheWindowWillHave();
};

void MainScreenTest::centredPosition_truncatesTowardZero_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QPoint>("position");

    // (1440 - 851) / 2 = 294.5, cut to 294, and (900 - 450) / 2 = 225.
    QTest::newRow("setup assistant") << QSize(1440, 900) << QSize(851, 450) << QPoint(294, 225);
    QTest::newRow("agreement") << QSize(1440, 900) << QSize(636, 438) << QPoint(402, 231);
    QTest::newRow("main window") << QSize(1440, 900) << QSize(602, 290) << QPoint(419, 305);
    QTest::newRow("main window with its menu bar") << QSize(1440, 900) << QSize(602, 310) << QPoint(419, 295);
    QTest::newRow("odd screen width") << QSize(1441, 901) << QSize(636, 438) << QPoint(402, 231);
    QTest::newRow("odd window width") << QSize(1440, 900) << QSize(603, 291) << QPoint(418, 304);
    // A negative difference is also cut towards zero: (633 - 636) / 2 = -1.5 becomes -1. The next
    // row gives -0.5 on both axes, which becomes 0.
    QTest::newRow("screen narrower by 3") << QSize(633, 900) << QSize(636, 438) << QPoint(-1, 231);
    QTest::newRow("screen smaller by 1") << QSize(635, 437) << QSize(636, 438) << QPoint(0, 0);
    // (600 - 851) / 2 = -125.5 becomes -125, and (400 - 450) / 2 = -25.
    QTest::newRow("screen much smaller") << QSize(600, 400) << QSize(851, 450) << QPoint(-125, -25);
    QTest::newRow("same size") << QSize(851, 450) << QSize(851, 450) << QPoint(0, 0);
}

void MainScreenTest::centredPosition_truncatesTowardZero()
{
    QFETCH(QSize, screen);
    QFETCH(QSize, window);
    QFETCH(QPoint, position);
    QCOMPARE(MainScreen::CentredPosition(screen, window), position);
}

void MainScreenTest::centre_usesTheSizeTheWindowWillHave_data()
{
    QTest::addColumn<bool>("fixedSize");
    QTest::newRow("fixed to its content") << true;
    QTest::newRow("sized by its content") << false;
}

// A window that was never shown still has the toolkit's provisional size; it is
// centred for the size it has once on screen.
void MainScreenTest::centre_usesTheSizeTheWindowWillHave()
{
    QFETCH(bool, fixedSize);
    QMainWindow window;
    // The menu bar makes the window taller than its 190-pixel content, which is why the height
    // check below only asks for at least 190.
    window.menuBar()->addMenu(QStringLiteral("File"));
    auto *content = new QWidget;
    content->setFixedSize(302, 190);
    window.setCentralWidget(content);
    if (fixedSize)
        window.layout()->setSizeConstraint(QLayout::SetFixedSize);

    // Called before show, while the window still has its provisional size. Showing it afterwards
    // must not move it.
    MainScreen::Centre(&window);
    const QPoint placed = window.pos();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCOMPARE(window.width(), 302);
    QVERIFY(window.height() >= 190);
    QCOMPARE(window.pos(), placed);
    // The stored position matches centring for the size the window has once shown, not the size it
    // had before.
    QCOMPARE(placed, MainScreen::CentredPosition(MainScreen::Size(), window.size()));
}

QTEST_MAIN(MainScreenTest)
#include "tst_mainscreen.moc"
