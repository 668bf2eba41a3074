/*
 * Shows the stored quick links in a list on QuickLinksPage and opens the shared link editor from
 * it. PopulateLinksListBox adds one row per link with the link's id kept under Qt::UserRole, and
 * SelectedLinkId reads that id back. A double-click opens the editor on the selected link, while
 * "+" clears the selection and opens the editor with no link loaded.
 */
#include "LinkInputWindow.h"
#include "PrefWindow.h"

#include "core/errors/Exceptions.h"
#include "core/quicklinks/QuickLinks.h"
#include "core/storage/Database.h"
#include "ui/shell/WindowServices.h"

#include <QListWidget>
#include <QPushButton>

// The preferences window: the list of quick links and the way into their editor.

void PrefWindow::CreateQuickLinksPage()
{
    LinksListbox = new QListWidget(QuickLinksPage);
    LinksListbox->setObjectName(QStringLiteral("LinksListbox"));
    LinksListbox->setGeometry(pageRect(QRect(107, 49, 463, 200)));
    LinksListbox->setSelectionMode(QAbstractItemView::SingleSelection);
    LinksListbox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    PushButton4 = new QPushButton(QStringLiteral("+"), QuickLinksPage);
    PushButton4->setObjectName(QStringLiteral("PushButton4"));
    PushButton4->setGeometry(pageRect(QRect(545, 261, 25, 20)));
    PushButton4->setAutoDefault(false);
}

// A database that is not open is raised as a DatabaseException, so it is reported the same way as
// a failed read. Rows added before a failure stay in the list.
void PrefWindow::PopulateLinksListBox()
{
    try {
        const std::shared_ptr<Database> db = services().database();
        if (!db)
            throw DatabaseException(21, QStringLiteral("The local database is not open."));
        QuickLinks::ForEach(*db, [this](const QuickLinks::Link &link) {
            auto *row = new QListWidgetItem(link.title, LinksListbox);
            row->setData(Qt::UserRole, link.id);
        });
    } catch (const DatabaseException &e) {
        services().errors().HandleError(QStringLiteral("DatabaseException"), QuickLinks::selectAllText(),
                                        QStringLiteral("PrefWindow.PopulateLinksListBox"), &e);
    }
}

// Clears the list first; otherwise every link would appear again after the rows already there.
void PrefWindow::RebuildLinksListBox()
{
    LinksListbox->clear();
    PopulateLinksListBox();
}

std::optional<qint64> PrefWindow::SelectedLinkId() const
{
    const QList<QListWidgetItem *> selected = LinksListbox->selectedItems();
    if (selected.isEmpty())
        return std::nullopt;
    // The id PopulateLinksListBox stored on the row.
    return selected.first()->data(Qt::UserRole).toLongLong();
}

void PrefWindow::LinksListbox_DoubleClick()
{
    const std::optional<qint64> id = SelectedLinkId();
    // The editor is shown even when no row is selected, and then has no link loaded into it.
    LinkInputWindow *editor = LinkInputWindow::instance(handedServices());
    editor->Show();
    if (id)
        editor->GetLink(QString::number(*id));
}

void PrefWindow::PushButton4_Action()
{
    // Leaves no row selected, so SelectedLinkId has no id until a row is picked again.
    LinksListbox->clearSelection();
    LinkInputWindow *editor = LinkInputWindow::instance(handedServices());
    editor->Show();
}
