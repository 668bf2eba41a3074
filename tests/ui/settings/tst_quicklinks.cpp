/*
 * Drives the quick-links part of the preferences window through its widgets and checks both the
 * listbox and the rows stored in the database. init gives each test fresh RecordedSeams, removed
 * data, a reopened app and no windows. cleanup restarts the app and flushes deferred deletions, so
 * no editor or list state carries into the next test. The helpers in the anonymous namespace read
 * stored rows and listed titles, open the link editor either empty or by double-clicking a row,
 * and replace a field's text with keystrokes so the editor's own text-change handling runs.
 * Failures are checked through app()->reports and the dialog answers and messages that the seams
 * record.
 */
#include "core/quicklinks/QuickLinks.h"
#include "core/storage/Database.h"
#include "support/CurrentTestApp.h"
#include "support/WindowTesting.h"
#include "ui/settings/LinkInputWindow.h"
#include "ui/settings/PrefWindow.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <memory>

using namespace WindowTesting;

namespace {

// Fetched anew on each call rather than cached, because cleanup restarts the app between tests.
PrefWindow *prefs()
{
    return PrefWindow::instance();
}

// Mirrors one stored row. The defaulted == lets a whole list, ids included, be checked in one
// QCOMPARE.
struct StoredLink
{
    qint64 id;
    QString path;
    QString title;
    bool operator==(const StoredLink &) const = default;
};

// Collects every row in the order QuickLinks::ForEach yields it. The tests expect that order to
// match the order in which the rows were inserted.
QList<StoredLink> storedLinks()
{
    QList<StoredLink> links;
    QuickLinks::ForEach(*app()->DB, [&](const QuickLinks::Link &l) { links.append({l.id, l.path, l.title}); });
    return links;
}

// Writes straight to the database, bypassing the editor, and returns the new row's id. Tests add
// rows before bringing the preferences window up, and the listbox then shows them.
qint64 addLink(const QString &path, const QString &title)
{
    return QuickLinks::Insert(*app()->DB, path, title);
}

// Returns the listbox titles from top to bottom, so order and content are compared together.
QStringList listed()
{
    QStringList titles;
    for (int i = 0; i < prefs()->LinksListbox->count(); ++i)
        titles.append(prefs()->LinksListbox->item(i)->text());
    return titles;
}

// Double-clicks the row as a user would, which selects it and opens the editor.
LinkInputWindow *openRow(int row)
{
    QListWidgetItem *item = prefs()->LinksListbox->item(row);
    prefs()->LinksListbox->setCurrentItem(item);
    Q_EMIT prefs()->LinksListbox->itemDoubleClicked(item);
    // Returns null when no editor was made, so the caller's QVERIFY fails instead of dereferencing
    // a missing window.
    return LinkInputWindow::exists() ? LinkInputWindow::instance() : nullptr;
}

LinkInputWindow *openNew()
{
    // In these tests PushButton4 opens an empty editor for a new link.
    QTest::mouseClick(prefs()->PushButton4, Qt::LeftButton);
    return LinkInputWindow::exists() ? LinkInputWindow::instance() : nullptr;
}

// Selecting all first makes the typed text replace the old text. An empty string would make
// keyClicks send no keys and leave the field unchanged, so a single Backspace clears the selection
// instead.
void retype(QLineEdit *field, const QString &text)
{
    field->setFocus();
    field->selectAll();
    if (text.isEmpty())
        QTest::keyClick(field, Qt::Key_Backspace);
    else
        QTest::keyClicks(field, text);
}

} // namespace

class QuickLinksTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void newLink_fromAnEmptyTable();
    void editLink_changesEitherFieldAndKeepsItsId_data();
    void editLink_changesEitherFieldAndKeepsItsId();
    void saveButton_followsTheFieldChangedLast();
    void cancel_storesNothing();
    void delete_asksFirst();
    void failedWrite_keepsTheEditorAndTheTyping_data();
    void failedWrite_keepsTheEditorAndTheTyping();
    void failedFill_isReported();

private:
    // Recreated in init and dropped in cleanup, so queued dialog answers and recorded choices
    // never leak between tests.
    std::unique_ptr<RecordedSeams> m_seams;
};

void QuickLinksTest::init()
{
    // The seams are set up before the data is removed and the app reopened. Windows left over from
    // earlier steps are deleted last.
    m_seams = std::make_unique<RecordedSeams>();
    app()->removeData();
    app()->Event_Open();
    App::DeleteWindows();
}

void QuickLinksTest::cleanup()
{
    m_seams.reset();
    app()->restart();
    // Destroys the objects that were scheduled with deleteLater now, instead of during a later
    // test's run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void QuickLinksTest::newLink_fromAnEmptyTable()
{
    QVERIFY(bringToFront(prefs()));
    // The table starts empty because init removed the data.
    QCOMPARE(prefs()->LinksListbox->count(), 0);
    LinkInputWindow *editor = openNew();
    QVERIFY(editor);
    QVERIFY(editor->isVisible());
    QVERIFY(editor->isModal());
    QCOMPARE(editor->windowTitle(), "Edit Quick Link");
    QCOMPARE(editor->NameInputField->text(), "");
    QCOMPARE(editor->PathInputField->text(), "");
    QVERIFY(!editor->OKButton->isEnabled());
    // PushButton1 is the delete button. It is hidden here because a new link has nothing stored to
    // delete.
    QVERIFY(editor->PushButton1->isHidden());

    // Quotes and an SQL-like tail check that both fields are stored exactly as typed.
    retype(editor->NameInputField, "O'Brien's board");
    retype(editor->PathInputField, "/app/o'brien?x='1';--");
    QVERIFY(editor->OKButton->isEnabled());
    QTest::mouseClick(editor->OKButton, Qt::LeftButton);
    QVERIFY(!LinkInputWindow::exists());
    QCOMPARE(storedLinks().size(), 1);
    QCOMPARE(storedLinks().first().title, "O'Brien's board");
    QCOMPARE(storedLinks().first().path, "/app/o'brien?x='1';--");

    // A second one is listed after the first; the list keeps no selection.
    editor = openNew();
    retype(editor->NameInputField, "Second");
    retype(editor->PathInputField, "/two");
    // Return accepts the editor the same way the OK button does.
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(listed(), QStringList({"O'Brien's board", "Second"}));
    QVERIFY(prefs()->LinksListbox->selectedItems().isEmpty());
    // No failures were reported during any of the above.
    QCOMPARE(app()->reports.size(), 0);
}

void QuickLinksTest::editLink_changesEitherFieldAndKeepsItsId_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    QTest::newRow("name") << "Renamed 'board'" << "/b";
    QTest::newRow("path") << "Board B" << "/b/it's-new";
    // An empty name disables Save. The retype of the path that follows enables it again, so an
    // empty title gets stored.
    QTest::newRow("name emptied") << "" << "/b";
}

void QuickLinksTest::editLink_changesEitherFieldAndKeepsItsId()
{
    QFETCH(QString, name);
    QFETCH(QString, path);

    const qint64 a = addLink("/a", "Board A");
    const qint64 b = addLink("/b", "Board B");
    const qint64 c = addLink("/c", "Board C");
    QVERIFY(bringToFront(prefs()));
    QCOMPARE(listed(), QStringList({"Board A", "Board B", "Board C"}));

    LinkInputWindow *editor = openRow(1);
    QVERIFY(editor);
    QCOMPARE(editor->NameInputField->text(), "Board B");
    QCOMPARE(editor->PathInputField->text(), "/b");
    QVERIFY(editor->PushButton1->isVisibleTo(editor));
    // Only the fields that differ from the stored row are typed into.
    if (name != "Board B")
        retype(editor->NameInputField, name);
    if (path != "/b")
        retype(editor->PathInputField, path);
    if (!editor->OKButton->isEnabled())
        retype(editor->PathInputField, path); // a change of the path enables "Save" again
    QTest::mouseClick(editor->OKButton, Qt::LeftButton);
    QVERIFY(!LinkInputWindow::exists());
    // Row b keeps its id and takes the new values, and its neighbours are unchanged.
    QCOMPARE(storedLinks(), QList<StoredLink>({{a, "/a", "Board A"}, {b, path, name}, {c, "/c", "Board C"}}));
    QCOMPARE(listed(), QStringList({"Board A", name, "Board C"}));
}

void QuickLinksTest::saveButton_followsTheFieldChangedLast()
{
    addLink("/a", "Board A");
    QVERIFY(bringToFront(prefs()));
    LinkInputWindow *editor = openRow(0);
    QVERIFY(editor->OKButton->isEnabled());
    retype(editor->NameInputField, "");
    QVERIFY(!editor->OKButton->isEnabled());
    QTest::keyClicks(editor->PathInputField, "x");
    QVERIFY(editor->OKButton->isEnabled());
    retype(editor->PathInputField, "");
    QVERIFY(!editor->OKButton->isEnabled());
}

void QuickLinksTest::cancel_storesNothing()
{
    const qint64 a = addLink("/a", "Board A");
    QVERIFY(bringToFront(prefs()));
    // way 0 uses the Cancel button, way 1 Escape, and way 2 close(). Each must discard the typed
    // name and leave the row as stored.
    for (int way = 0; way < 3; ++way) {
        LinkInputWindow *editor = openRow(0);
        retype(editor->NameInputField, "Changed");
        if (way == 0)
            QTest::mouseClick(editor->CancelButton, Qt::LeftButton);
        else if (way == 1)
            QTest::keyClick(editor, Qt::Key_Escape);
        else
            editor->close();
        QVERIFY(!LinkInputWindow::exists());
        QCOMPARE(storedLinks(), QList<StoredLink>({{a, "/a", "Board A"}}));
    }
    // The next opening starts afresh.
    prefs()->LinksListbox->clearSelection();
    // With no row selected, the new-link button opens an editor with none of the cancelled typing
    // left in it.
    LinkInputWindow *editor = openNew();
    QCOMPARE(editor->NameInputField->text(), "");
    QVERIFY(!editor->OKButton->isEnabled());
}

void QuickLinksTest::delete_asksFirst()
{
    const qint64 a = addLink("/a", "Board A");
    addLink("/b", "Board B");
    const qint64 c = addLink("/c", "Board C");
    QVERIFY(bringToFront(prefs()));

    LinkInputWindow *editor = openRow(1);
    // The recorded dialog answers the next question with "Cancel".
    m_seams->dialogs.answers = QStringList({"Cancel"});
    QTest::mouseClick(editor->PushButton1, Qt::LeftButton);
    QCOMPARE(m_seams->dialogs.choices.size(), 1);
    const Dialogs::Choice &asked = m_seams->dialogs.choices.first();
    QCOMPARE(asked.text, "Are you sure you want to delete this link?");
    QCOMPARE(asked.buttons, QStringList({"Cancel", "Delete"}));
    QCOMPARE(asked.icon, QMessageBox::Warning);
    // Declining keeps the editor open and all three rows stored.
    QVERIFY(LinkInputWindow::exists());
    QCOMPARE(storedLinks().size(), 3);

    m_seams->dialogs.answers = QStringList({"Delete"});
    QTest::mouseClick(editor->PushButton1, Qt::LeftButton);
    QVERIFY(!LinkInputWindow::exists());
    QCOMPARE(storedLinks(), QList<StoredLink>({{a, "/a", "Board A"}, {c, "/c", "Board C"}}));
    QCOMPARE(listed(), QStringList({"Board A", "Board C"}));

    // The remaining rows open and act on their own links.
    editor = openRow(1);
    QCOMPARE(editor->NameInputField->text(), "Board C");
    retype(editor->PathInputField, "/c2");
    QTest::mouseClick(editor->OKButton, Qt::LeftButton);
    QCOMPARE(storedLinks(), QList<StoredLink>({{a, "/a", "Board A"}, {c, "/c2", "Board C"}}));
    editor = openRow(0);
    QTest::mouseClick(editor->PushButton1, Qt::LeftButton); // the default answer deletes
    QCOMPARE(storedLinks(), QList<StoredLink>({{c, "/c2", "Board C"}}));
}

void QuickLinksTest::failedWrite_keepsTheEditorAndTheTyping_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("message");
    QTest::newRow("new") << "new" << "Insert INTO quick_links ('path','title') VALUES (?,?)"
                         << "LinkInputWindow.NewLink" << "The link could not be saved: ";
    QTest::newRow("edit") << "edit" << "REPLACE INTO quick_links ('id','path','title') VALUES (?,?,?)"
                          << "LinkInputWindow.SetLink" << "The link could not be saved: ";
    QTest::newRow("delete") << "delete" << "DELETE from quick_links WHERE id = ?" << "LinkInputWindow.DeleteLink"
                            << "The link could not be deleted: ";
}

void QuickLinksTest::failedWrite_keepsTheEditorAndTheTyping()
{
    QFETCH(QString, operation);
    QFETCH(QString, detail);
    QFETCH(QString, place);
    QFETCH(QString, message);

    app()->SetPref("error_reporting", "False"); // the user is told even with reports off
    addLink("/a", "Board A");
    QVERIFY(bringToFront(prefs()));
    // "new" types into an empty editor; "edit" and "delete" open Board A.
    LinkInputWindow *editor = operation == "new" ? openNew() : openRow(0);
    retype(editor->NameInputField, "Typed name");
    retype(editor->PathInputField, "/typed");
    // Dropping the table makes the next write fail with "no such table".
    app()->DB->execute("DROP TABLE quick_links");
    if (operation == "delete")
        QTest::mouseClick(editor->PushButton1, Qt::LeftButton);
    else
        QTest::mouseClick(editor->OKButton, Qt::LeftButton);

    // After the failure the editor stays open with the typed text. Exactly one DatabaseException
    // report and one message box are produced.
    QVERIFY(LinkInputWindow::exists());
    QVERIFY(editor->isVisible());
    QCOMPARE(editor->NameInputField->text(), "Typed name");
    QCOMPARE(editor->PathInputField->text(), "/typed");
    QCOMPARE(app()->reports.size(), 1);
    QCOMPARE(app()->reports.first().kind, "DatabaseException");
    QCOMPARE(app()->reports.first().detail, detail);
    QCOMPARE(app()->reports.first().place, place);
    QCOMPARE(m_seams->dialogs.messages.size(), 1);
    QVERIFY2(m_seams->dialogs.messages.first().startsWith(message), qPrintable(m_seams->dialogs.messages.first()));
    QVERIFY(m_seams->dialogs.messages.first().contains("no such table"));

    // Once the table is back, the same press goes through.
    app()->DB->execute("CREATE TABLE IF NOT EXISTS quick_links ( id INTEGER  PRIMARY KEY, path TEXT, title TEXT );");
    // With the table recreated, the same button press now succeeds and closes the editor.
    if (operation == "new")
        QTest::mouseClick(editor->OKButton, Qt::LeftButton);
    else if (operation == "edit")
        QTest::mouseClick(editor->OKButton, Qt::LeftButton);
    else
        QTest::mouseClick(editor->PushButton1, Qt::LeftButton);
    QVERIFY(!LinkInputWindow::exists());
}

void QuickLinksTest::failedFill_isReported()
{
    app()->SetPref("error_reporting", "False");
    // The table is dropped before the window is shown, so filling the listbox fails and the list
    // stays empty.
    app()->DB->execute("DROP TABLE quick_links");
    QVERIFY(bringToFront(prefs()));
    QCOMPARE(prefs()->LinksListbox->count(), 0);
    QCOMPARE(app()->reports.size(), 1);
    QCOMPARE(app()->reports.first().detail, "SELECT * FROM quick_links");
    QCOMPARE(app()->reports.first().place, "PrefWindow.PopulateLinksListBox");

    // A load that fails leaves the editor open as it was.
    app()->reports.clear();
    LinkInputWindow *editor = openNew();
    // Loading link "7" fails while the table is missing. The query and place are reported, and the
    // editor stays visible.
    editor->GetLink("7");
    QVERIFY(editor->isVisible());
    QCOMPARE(app()->reports.size(), 1);
    QCOMPARE(app()->reports.first().detail, "SELECT * FROM quick_links WHERE id = '7';");
    QCOMPARE(app()->reports.first().place, "LinkInputWindow.GetLink");
}

TESSORIN_APP_TEST_MAIN(QuickLinksTest)
#include "tst_quicklinks.moc"
