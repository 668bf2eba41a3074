/*
 * Builds the general preferences page on its own inside a host widget. The tests check that each
 * check box reads its setting without rewriting it and stores every toggle at once, that the
 * username column menu loads the stored column ignoring case and stores a new choice at once, and
 * that the page has its fixed size, texts and tab order. The host owns each page, so resetting the
 * host in cleanup destroys the page before the program restarts.
 */
#include "core/records/RecordAddresses.h"
#include "support/CurrentTestApp.h"
#include "support/WindowTesting.h"
#include "ui/settings/GeneralPrefsContainerControl.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <memory>

using namespace WindowTesting;

namespace {

} // namespace

class GeneralPrefsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void boxes_loadTheirSettingWithoutWriting_data();
    void boxes_loadTheirSettingWithoutWriting();
    void boxes_storeEachChangeAtOnce_data();
    void boxes_storeEachChangeAtOnce();
    void userNameMenu_loadsTheStoredColumn_data();
    void userNameMenu_loadsTheStoredColumn();
    void userNameMenu_storesTheChosenColumnAtOnce();
    void page_hasItsSizeAndTexts();

private:
    // The parent of every page a test builds; it is made fresh in init and destroyed in cleanup.
    std::unique_ptr<QWidget> m_host;
};

void GeneralPrefsTest::init()
{
    app()->removeData();
    app()->Event_Open();
    App::DeleteWindows();
    m_host = std::make_unique<QWidget>();
    m_host->setObjectName("Host");
    m_host->resize(640, 320);
}

void GeneralPrefsTest::cleanup()
{
    m_host.reset();
    app()->restart();
}

// Only an exact "False" or "false" unchecks a box, and "maybe" counts as checked. An empty value
// checks CheckBox3 and CheckBox4 but leaves CheckBox2 unchecked.
void GeneralPrefsTest::boxes_loadTheirSettingWithoutWriting_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("checked");
    // The usage-data box treats an empty value as "no"; the other two as "yes".
    const QList<std::pair<const char *, const char *>> boxes = {{"CheckBox2", "send_usage_info"},
                                                               {"CheckBox3", "error_reporting"},
                                                               {"CheckBox4", "update_notifications"}};
    // addRow puts the box name into each row name, five rows per box, fifteen in all.
    for (const auto &[box, key] : boxes) {
        const bool usage = QString(box) == "CheckBox2";
        QTest::addRow("%s empty", box) << box << key << "" << !usage;
        QTest::addRow("%s True", box) << box << key << "True" << true;
        QTest::addRow("%s False", box) << box << key << "False" << false;
        QTest::addRow("%s false", box) << box << key << "false" << false;
        QTest::addRow("%s other", box) << box << key << "maybe" << true;
    }
}

void GeneralPrefsTest::boxes_loadTheirSettingWithoutWriting()
{
    QFETCH(QString, box);
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(bool, checked);

    // The setting is written before the page is built, so the page's constructor is what loads it.
    app()->SetPref(key, stored);
    auto *page = new GeneralPrefsContainerControl(m_host.get());
    QVERIFY(bringToFront(m_host.get()));
    QCOMPARE(page->findChild<QCheckBox *>(box)->isChecked(), checked);
    // The stored text must come back unchanged, so "maybe" is not rewritten as "True" and "" is
    // not filled in.
    QCOMPARE(app()->GetPref(key), stored);
    QCOMPARE(app()->reports.size(), 0);
}

// written holds the stored value after the first and then the second toggle. For "error reporting,
// empty", the empty value loads checked, Space stores "False" and the click stores "True".
void GeneralPrefsTest::boxes_storeEachChangeAtOnce_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("written");
    QTest::newRow("usage, fresh") << "CheckBox2" << "send_usage_info" << "" << QStringList({"True", "False"});
    QTest::newRow("error reporting, empty") << "CheckBox3" << "error_reporting" << ""
                                            << QStringList({"False", "True"});
    QTest::newRow("error reporting, False") << "CheckBox3" << "error_reporting" << "False"
                                            << QStringList({"True", "False"});
    QTest::newRow("updates, True") << "CheckBox4" << "update_notifications" << "True"
                                   << QStringList({"False", "True"});
}

void GeneralPrefsTest::boxes_storeEachChangeAtOnce()
{
    QFETCH(QString, box);
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(QStringList, written);

    app()->SetPref(key, stored);
    auto *page = new GeneralPrefsContainerControl(m_host.get());
    QVERIFY(bringToFront(m_host.get()));
    auto *checkBox = page->findChild<QCheckBox *>(box);
    checkBox->setFocus();
    // One toggle comes from the keyboard and one from the mouse, so both input paths must store.
    QTest::keyClick(checkBox, Qt::Key_Space);
    QCOMPARE(app()->GetPref(key), written.at(0));
    // The click lands 8 pixels in, halfway down, over the box's indicator.
    QTest::mouseClick(checkBox, Qt::LeftButton, {}, QPoint(8, checkBox->height() / 2));
    QCOMPARE(app()->GetPref(key), written.at(1));
    // The value stays however the host goes away.
    m_host.reset();
    QCOMPARE(app()->GetPref(key), written.at(1));
}

// The stored column matches case-insensitively: "EMAIL_1" gives row 1. An unknown name or an empty
// value falls back to row 0, "username".
void GeneralPrefsTest::userNameMenu_loadsTheStoredColumn_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("row");
    QTest::newRow("username") << "username" << 0;
    QTest::newRow("email_1") << "email_1" << 1;
    QTest::newRow("EMAIL_1") << "EMAIL_1" << 1;
    QTest::newRow("Email_1") << "Email_1" << 1;
    QTest::newRow("Username") << "Username" << 0;
    QTest::newRow("USERNAME") << "USERNAME" << 0;
    QTest::newRow("unknown column") << "login_name" << 0;
    QTest::newRow("empty") << "" << 0;
}

void GeneralPrefsTest::userNameMenu_loadsTheStoredColumn()
{
    QFETCH(QString, stored);
    QFETCH(int, row);

    app()->SetPref("username", stored);
    auto *page = new GeneralPrefsContainerControl(m_host.get());
    QCOMPARE(page->PopupMenu1->count(), 2);
    QCOMPARE(page->PopupMenu1->itemText(0), "username");
    QCOMPARE(page->PopupMenu1->itemText(1), "email_1");
    QCOMPARE(page->PopupMenu1->currentIndex(), row);
    // The column shown is the one the record actions take.
    QCOMPARE(page->PopupMenu1->currentText(), RecordAddresses::UserNameColumn(stored));
    // Opening neither writes nor reports, whatever was stored.
    QCOMPARE(app()->GetPref("username"), stored);
    QCOMPARE(app()->reports.size(), 0);
}

// Up from "email_1" selects "username" and stores it before any save; Down stores "email_1" again.
void GeneralPrefsTest::userNameMenu_storesTheChosenColumnAtOnce()
{
    app()->SetPref("username", "email_1");
    auto *page = new GeneralPrefsContainerControl(m_host.get());
    QVERIFY(bringToFront(m_host.get()));
    page->PopupMenu1->setFocus();
    QTest::keyClick(page->PopupMenu1, Qt::Key_Up);
    QCOMPARE(page->PopupMenu1->currentText(), "username");
    QCOMPARE(app()->GetPref("username"), "username");
    QTest::keyClick(page->PopupMenu1, Qt::Key_Down);
    QCOMPARE(app()->GetPref("username"), "email_1");
}

void GeneralPrefsTest::page_hasItsSizeAndTexts()
{
    auto *page = new GeneralPrefsContainerControl(m_host.get());
    // The page has a fixed size of 586 by 258.
    QCOMPARE(page->size(), QSize(586, 258));
    QCOMPARE(page->CheckBox2->text(), "Send anonymous usage data");
    QCOMPARE(page->CheckBox3->text(), "Enable error reporting");
    QCOMPARE(page->CheckBox4->text(), "Enable update notifications");
    QCOMPARE(page->Label1->text(), "Pull impersonation username from:");
    // Keyboard focus: usage data, error reporting, the column menu, updates.
    QVERIFY(bringToFront(m_host.get()));
    page->CheckBox2->setFocus();
    QStringList order;
    // Three Tabs from the first box must visit the remaining controls in this order.
    for (int i = 0; i < 3; ++i) {
        press(m_host.get(), Qt::Key_Tab);
        order.append(QApplication::focusWidget()->objectName());
    }
    QCOMPARE(order, QStringList({"CheckBox3", "PopupMenu1", "CheckBox4"}));
}

TESSORIN_APP_TEST_MAIN(GeneralPrefsTest)
#include "tst_generalprefs.moc"
