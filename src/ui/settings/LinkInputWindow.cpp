/*
 * Runs the dialog that edits, creates or deletes one quick link in the local database. instance()
 * keeps at most one editor, parented to the preferences window when that window is open. The
 * editor asks the preferences window for its selected link id to decide whether to show "Delete"
 * and whether a save replaces or inserts. Each database step goes through database(), which throws
 * when no database is available, and catches DatabaseException to report it through the error
 * service; the write steps also tell the user. After a successful save or delete, closeAndRebuild
 * closes the editor and refreshes the preferences window's list.
 */
#include "LinkInputWindow.h"

#include "PrefWindow.h"

#include "core/errors/Exceptions.h"
#include "core/errors/Guard.h"
#include "core/quicklinks/QuickLinks.h"
#include "core/storage/Database.h"
#include "ui/shell/WindowServices.h"
#include "ui/desktop/Dialogs.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// Null once the editor is deleted, so instance() then makes a new one.
QPointer<LinkInputWindow> LinkInputWindow::s_instance;

namespace {

// Error code carried by the DatabaseException thrown when no database is open.
constexpr int SqliteMisuse = 21;

// The list of links the editor works on; null when the preferences window is not open.
PrefWindow *prefs()
{
    return PrefWindow::exists() ? PrefWindow::instance() : nullptr;
}

// With no preferences window there is no selection, so the editor treats the link as new.
std::optional<qint64> selectedLinkId()
{
    PrefWindow *window = prefs();
    return window ? window->SelectedLinkId() : std::nullopt;
}

QPushButton *button(QWidget *parent, const char *name, const QString &caption, const QRect &rect)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(rect);
    // Keeps these buttons from becoming the default when focused, so Return goes to "Save" alone.
    button->setAutoDefault(false);
    return button;
}

QLineEdit *field(QWidget *parent, const char *name, const QRect &rect)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(name));
    field->setGeometry(rect);
    return field;
}

QLabel *label(QWidget *parent, const char *name, const QString &text, const QRect &rect)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(rect);
    return label;
}

} // namespace

Database &LinkInputWindow::database() const
{
    // A missing service set and a null database end in the same exception, so each caller handles
    // one error path.
    const std::shared_ptr<Database> db = hasServices() ? services().database() : nullptr;
    if (!db)
        throw DatabaseException(SqliteMisuse, QStringLiteral("The local database is not open."));
    return *db;
}

void LinkInputWindow::report(const QString &detail, const char *place, const DatabaseException &e) const
{
    // Hands the query text and the method name to the error service together with the exception.
    services().errors().HandleError(QStringLiteral("DatabaseException"), detail, QLatin1String(place), &e);
}

LinkInputWindow *LinkInputWindow::instance(std::shared_ptr<WindowServices> services)
{
    // The parent is the preferences window as it is when the editor is first made, or none;
    // services passed while an editor exists are not used.
    if (!s_instance)
        s_instance = new LinkInputWindow(prefs(), std::move(services));
    return s_instance;
}

bool LinkInputWindow::exists()
{
    return !s_instance.isNull();
}

LinkInputWindow::LinkInputWindow(QWidget *parent, std::shared_ptr<WindowServices> handed)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint)
    , HandedServices(std::move(handed))
{
    setObjectName(QStringLiteral("LinkInputWindow"));
    // Every close deletes this editor, so typed text is not kept for the next opening.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Edit Quick Link"));
    setWindowModality(Qt::ApplicationModal);
    setSizeGripEnabled(false);
    resize(576, 125);
    setMinimumSize(64, 64);

    OKButton = button(this, "OKButton", QStringLiteral("Save"), QRect(476, 85, 80, 20));
    OKButton->setDefault(true);
    // "Save" stays disabled until a field's text changes; filling the fields through GetLink
    // counts too, since setText emits textChanged.
    OKButton->setEnabled(false);
    CancelButton = button(this, "CancelButton", QStringLiteral("Cancel"), QRect(384, 85, 80, 20));
    PromptLabel = label(this, "PromptLabel", QStringLiteral("Link Name:"), QRect(20, 20, 100, 20));
    NameInputField = field(this, "NameInputField", QRect(119, 19, 437, 22));
    PromptLabel1 = label(this, "PromptLabel1", QStringLiteral("Link Path:"), QRect(20, 53, 100, 20));
    PathInputField = field(this, "PathInputField", QRect(119, 52, 437, 22));
    PushButton1 = button(this, "PushButton1", QStringLiteral("Delete"), QRect(20, 85, 80, 20));
    PromptLabel->setBuddy(NameInputField);
    PromptLabel1->setBuddy(PathInputField);

    // Checked once here; the button's visibility does not follow later changes of the selection.
    PushButton1_Open();

    connect(NameInputField, &QLineEdit::textChanged, this, Guard::slot([this] { NameInputField_TextChange(); }));
    connect(PathInputField, &QLineEdit::textChanged, this, Guard::slot([this] { PathInputField_TextChange(); }));
    connect(OKButton, &QPushButton::clicked, this, Guard::slot([this] { OKButton_Action(); }));
    connect(CancelButton, &QPushButton::clicked, this, Guard::slot([this] { CancelButton_Action(); }));
    connect(PushButton1, &QPushButton::clicked, this, Guard::slot([this] { PushButton1_Action(); }));
}

void LinkInputWindow::Show()
{
    show();
    raise();
    activateWindow();
    NameInputField->setFocus();
}

void LinkInputWindow::PushButton1_Open()
{
    PushButton1->setVisible(selectedLinkId().has_value());
}

void LinkInputWindow::NameInputField_TextChange()
{
    // "Save" follows the field that changed last.
    OKButton->setEnabled(!NameInputField->text().isEmpty());
}

void LinkInputWindow::PathInputField_TextChange()
{
    // For example, clearing the path disables "Save" even when a name is set; typing in the name
    // afterwards enables it again.
    OKButton->setEnabled(!PathInputField->text().isEmpty());
}

void LinkInputWindow::GetLink(const QString &id)
{
    std::optional<QuickLinks::Link> link;
    try {
        // The id arrives as decimal text here, unlike the qint64 ids the write methods take.
        link = QuickLinks::Get(database(), id);
    } catch (const DatabaseException &e) {
        report(QuickLinks::selectOneText(id), "LinkInputWindow.GetLink", e);
        return;
    }
    // When no link has that id, the fields keep their text.
    if (!link)
        return;
    NameInputField->setText(link->title);
    PathInputField->setText(link->path);
}

bool LinkInputWindow::SetLink(qint64 id)
{
    try {
        QuickLinks::Replace(database(), id, PathInputField->text(), NameInputField->text());
        return true;
    } catch (const DatabaseException &e) {
        report(QuickLinks::replaceText(), "LinkInputWindow.SetLink", e);
        // Reports to the error service first, then shows the user the exception's own message.
        Dialogs::current().message(QStringLiteral("The link could not be saved: ") + e.message());
        return false;
    }
}

bool LinkInputWindow::NewLink()
{
    try {
        QuickLinks::Insert(database(), PathInputField->text(), NameInputField->text());
        return true;
    } catch (const DatabaseException &e) {
        report(QuickLinks::insertText(), "LinkInputWindow.NewLink", e);
        Dialogs::current().message(QStringLiteral("The link could not be saved: ") + e.message());
        return false;
    }
}

bool LinkInputWindow::DeleteLink(qint64 id)
{
    try {
        QuickLinks::Delete(database(), id);
        return true;
    } catch (const DatabaseException &e) {
        report(QuickLinks::deleteText(), "LinkInputWindow.DeleteLink", e);
        Dialogs::current().message(QStringLiteral("The link could not be deleted: ") + e.message());
        return false;
    }
}

void LinkInputWindow::OKButton_Action()
{
    const std::optional<qint64> id = selectedLinkId();
    // The selection is read at save time, so the row selected at that moment decides between
    // replacing and inserting.
    const bool saved = id ? SetLink(*id) : NewLink();
    // A refused save keeps the editor open with what was typed.
    if (saved)
        closeAndRebuild();
}

void LinkInputWindow::CancelButton_Action()
{
    close();
}

void LinkInputWindow::reject()
{
    // Escape and other rejects run CancelButton_Action, so they close the window as Cancel does.
    Guard::run([this] { CancelButton_Action(); });
}

void LinkInputWindow::closeEvent(QCloseEvent *event)
{
    // Closes as a window does (QDialog would route it through reject()).
    event->accept();
    // A closed editor is deleted once the event loop turns; the next opening
    // makes a new one.
    if (event->isAccepted() && s_instance == this)
        s_instance.clear();
}

void LinkInputWindow::PushButton1_Action()
{
    const std::optional<qint64> id = selectedLinkId();
    // Returns without asking when no row is selected at the time of the click.
    if (!id)
        return;
    Dialogs::Choice choice;
    choice.icon = QMessageBox::Warning;
    choice.text = QStringLiteral("Are you sure you want to delete this link?");
    choice.buttons = {QStringLiteral("Cancel"), QStringLiteral("Delete")};
    // "Delete" (index 1) is the default and "Cancel" (index 0) answers Escape; only choosing
    // "Delete" goes on.
    choice.defaultButton = 1;
    choice.escapeButton = 0;
    if (Dialogs::current().choose(choice) != 1)
        return;
    // A failed delete leaves the editor open, as a failed save does.
    if (DeleteLink(*id))
        closeAndRebuild();
}

void LinkInputWindow::closeAndRebuild()
{
    // The list is then rebuilt from the table so the change shows at once; without a preferences
    // window only the close happens.
    close();
    if (PrefWindow *window = prefs())
        window->RebuildLinksListBox();
}
