// The program's message boxes: their texts are selected with the mouse and
// copied, without a caret; Return and Escape press the buttons as before.
#include "ui/desktop/Dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

// Runs the check on the box the next call opens, once it is up.
void onNextBox(std::function<void(QMessageBox *box)> check)
{
    QTimer::singleShot(0, qApp, [check = std::move(check)] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        check(box);
        // A box the check left open is closed, so the test goes on to fail.
        if (box && box->isVisible())
            box->done(-2);
    });
}

} // namespace

class DialogsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void boxes_selectableByMouseOnly_keysPressTheButtons_data();
    void boxes_selectableByMouseOnly_keysPressTheButtons();
    void text_isCopiedAfterAMouseSelection_andReturnStillCloses();
};

void DialogsTest::boxes_selectableByMouseOnly_keysPressTheButtons_data()
{
    QTest::addColumn<bool>("choice"); // a choice of buttons, or a message with OK
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("answer"); // the button pressed; for a message, 0 once closed

    QTest::newRow("message, Return") << false << int(Qt::Key_Return) << 0;
    QTest::newRow("message, Enter") << false << int(Qt::Key_Enter) << 0;
    QTest::newRow("message, Escape") << false << int(Qt::Key_Escape) << 0;
    QTest::newRow("choice, Return") << true << int(Qt::Key_Return) << 2;
    QTest::newRow("choice, Escape") << true << int(Qt::Key_Escape) << 0;
}

void DialogsTest::boxes_selectableByMouseOnly_keysPressTheButtons()
{
    QFETCH(bool, choice);
    QFETCH(int, key);
    QFETCH(int, answer);

    bool opened = false;
    Qt::TextInteractionFlags boxFlags;
    QList<Qt::TextInteractionFlags> labelFlags;
    QString focus;
    bool closedByKey = false;
    onNextBox([&](QMessageBox *box) {
        if (!box)
            return;
        opened = true;
        boxFlags = box->textInteractionFlags();
        for (QLabel *label : box->findChildren<QLabel *>()) {
            if (!label->text().isEmpty())
                labelFlags.append(label->textInteractionFlags());
        }
        // The focus arrives once the box is the active window.
        const bool focused = QTest::qWaitFor([box] { return box->focusWidget() != nullptr; }, 10000);
        focus = focused ? QString::fromLatin1(box->focusWidget()->metaObject()->className()) : QStringLiteral("none");
        QTest::keyClick(box, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        closedByKey = !box->isVisible();
    });

    int result = 0;
    if (choice) {
        Dialogs::Choice asked;
        asked.text = QStringLiteral("Tessorin cannot open its database right now.");
        asked.informativeText = QStringLiteral("/home/someone/.local/share/Tessorin/TessorinV1.sqlite");
        asked.buttons = {QStringLiteral("Quit"), QStringLiteral("Set Aside"), QStringLiteral("Try Again")};
        asked.defaultButton = 2;
        asked.escapeButton = 0;
        result = Dialogs::current().choose(asked);
    } else {
        Dialogs::current().message(QStringLiteral("No e-mail program is set up on this computer. The address, to "
                                                  "copy by hand:\n\nsomeone@example.org"));
    }

    QVERIFY(opened);
    QCOMPARE(boxFlags, Qt::TextInteractionFlags(Qt::TextSelectableByMouse));
    QCOMPARE(labelFlags.size(), choice ? 2 : 1);
    for (const Qt::TextInteractionFlags flags : labelFlags)
        QCOMPARE(flags, Qt::TextInteractionFlags(Qt::TextSelectableByMouse));
    // The caret would follow the focus into the text: it stays on the buttons.
    QCOMPARE(focus, QStringLiteral("QPushButton"));
    QVERIFY(closedByKey);
    QCOMPARE(result, answer);
}

void DialogsTest::text_isCopiedAfterAMouseSelection_andReturnStillCloses()
{
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QString selected;
    QString copied;
    bool closedByKey = false;
    onNextBox([&](QMessageBox *box) {
        auto *label = box ? box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")) : nullptr;
        if (!label)
            return;
        // A double click selects the word under the mouse.
        QTest::mouseDClick(label, Qt::LeftButton, {}, QPoint(label->fontMetrics().averageCharWidth(), 8));
        selected = label->selectedText();
        QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
        copied = QGuiApplication::clipboard()->text();
        QTest::keyClick(label, Qt::Key_Return);
        closedByKey = !box->isVisible();
    });

    Dialogs::current().message(QStringLiteral("someone could not be reached"));

    QCOMPARE(selected, QStringLiteral("someone"));
    QCOMPARE(copied, selected);
    QVERIFY(closedByKey);
}

QTEST_MAIN(DialogsTest)
#include "tst_dialogs.moc"
