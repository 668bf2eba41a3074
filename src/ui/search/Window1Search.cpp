#include "SegmentedControl.h"
#include "Window1.h"
#include "Window1Controls.h"

#include "core/errors/Exceptions.h"
#include "core/errors/Guard.h"
#include "core/records/ActionsByKind.h"
#include "core/search/DirectorySearch.h"
#include "core/search/ResultListModel.h"
#include "core/search/SearchSession.h"
#include "core/storage/PersonCount.h"
#include "ui/shell/WindowServices.h"
#include "ui/menus/MainMenuBar.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

#include <utility>

using namespace Window1Controls;

// The search window: search, the result list's keys and mouse, actions by kind and recents.

void Window1::SearchComboBox_TextChange()
{
    const qsizetype length = SearchComboBox->text().size();
    if (length > 0 && !m_searchComboBoxTextChangedByCode)
        SearchChanged();
    else if (length == 0)
        ClearSearch();
    if (m_searchComboBoxTextChangedByCode)
        m_searchComboBoxTextChangedByCode = false;
}

void Window1::SearchChanged()
{
    m_selectedPK.clear();
    SelectedPKLabel->setText(QString());
    // A list that a click was about to hide now shows this search.
    Listbox1VisibleTimer->stop();
    Listbox1->move(20, 78);
    Listbox1->show();
    Listbox1->raise();
    // The list shows the rows the search emits: at once, or empty until they
    // come (the engine answering off the main thread, the index being read, a
    // sync running); this text replaces any still being searched.
    m_search->Search(SearchComboBox->text(), SegmentedButtonRole->selectedIndex());
}

void Window1::showResults(const ResultSet &rows)
{
    if (!m_search->IsSearchingAgain()) {
        m_placeToKeep.reset();
    } else if (!m_placeToKeep) {
        const QModelIndex current = Listbox1->currentIndex();
        if (current.isValid())
            m_placeToKeep = ListPlace{ListModel->data(current, ResultListModel::KeyRole).toString(),
                                      ListModel->data(current, ResultListModel::KindRole).toString(),
                                      Listbox1->selectionModel()->isSelected(current)};
    }
    ListModel->setResults(rows);
    // Rows still to come (the index being read, the engine) keep the place waiting.
    if (!m_placeToKeep || m_search->IsPending())
        return;
    const ListPlace place = *std::exchange(m_placeToKeep, std::nullopt);
    const int row = ListModel->rowOf(place.key, place.kind);
    if (row < 0)
        return;
    const QModelIndex index = ListModel->index(row, 0);
    Listbox1->selectionModel()->setCurrentIndex(index, place.selected ? QItemSelectionModel::ClearAndSelect
                                                                      : QItemSelectionModel::NoUpdate);
    Listbox1->scrollTo(index);
}

void Window1::SegmentedButtonRole_Pressed(int)
{
    if (!m_selectedPK.isEmpty()) {
        SearchComboBox->setText(QString());
        SearchComboBox->setFocus();
        return;
    }
    if (GetCachedRecordCount() > 0)
        SearchChanged();
}

void Window1::ClearBevelButton_Action()
{
    ClearSearch();
}

void Window1::ClearSearch()
{
    m_search->Clear();
    SearchComboBox->setText(QString());
    SearchComboBox->setFocus();
    m_selectedPK.clear();
    SelectedPKLabel->setText(QString());
    Listbox1->hide();
    showRecordKind(QStringLiteral("Person Record"), ActionsByKind::RecordPicture::Person);
    for (QToolButton *button : {BevelButtonRecord, BevelButtonCopy, BevelButtonPortal, BevelButtonIAM, BevelButtonEmail})
        button->setEnabled(false);
    MainMenuBar::instance()->refresh();
}

qint64 Window1::GetCachedRecordCount()
{
    return services().personCount().Value();
}

// ---------------------------------------------------------------------------
// Directory index

bool Window1::DirectoryIndexReady() const
{
    return m_search->Index().IsReady();
}

std::shared_ptr<const DirectoryIndex> Window1::directoryIndex() const
{
    return m_search->Index().Current();
}

// ---------------------------------------------------------------------------
// Result list: keys, mouse and picking

bool Window1::listOffersRows() const
{
    return Listbox1->isVisible() && ListModel->rowCount() > 0;
}

void Window1::selectListRow(int row)
{
    const QModelIndex index = ListModel->index(row, 0);
    Listbox1->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    Listbox1->scrollTo(index);
}

void Window1::takeRecordOf(int row)
{
    const ResultRow picked = ListModel->row(row);
    m_selectedPK = picked.key;
    SelectedPKLabel->setText(QStringLiteral("Record ID: ") + m_selectedPK);
    m_selectedRole = picked.kind;
}

void Window1::writeFieldByCode(const QString &text)
{
    // The flag swallows exactly one change; writing the text the field already
    // holds makes none.
    if (SearchComboBox->text() == text)
        return;
    m_searchComboBoxTextChangedByCode = true;
    SearchComboBox->setText(text);
}

bool Window1::SearchComboBox_KeyDown(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Enter:
    case Qt::Key_Return:
    case Qt::Key_Down:
    case Qt::Key_Tab:
        // A hidden or empty list takes neither the focus nor a pick.
        if (!listOffersRows())
            return false;
        Listbox1->setFocus(Qt::TabFocusReason);
        selectListRow(0);
        m_searchListboxSelectedRow = 0;
        return true;
    default:
        return false;
    }
}

bool Window1::Listbox1_KeyDown(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Enter:
    case Qt::Key_Return: {
        const QModelIndex current = Listbox1->currentIndex();
        if (!listOffersRows() || !current.isValid())
            return true;
        const int row = current.row();
        takeRecordOf(row);
        Listbox1->hide();
        SearchComboBox->setFocus(Qt::OtherFocusReason);
        EnableActions();
        writeFieldByCode(ListModel->row(row).text);
        AddSelectedToRecentsMenu();
        return true;
    }
    default:
        // The list moves its own selection; the counter follows it.
        return false;
    }
}

bool Window1::Listbox1_MouseDown()
{
    Listbox1VisibleTimer->start();
    return false;
}

bool Window1::Listbox1_CellClick(int row)
{
    selectListRow(row);
    writeFieldByCode(ListModel->row(row).text);
    takeRecordOf(row);
    AddSelectedToRecentsMenu();
    EnableActions();
    m_searchListboxSelectedRow = row;
    // As after Enter, the next letters typed go into the search field.
    SearchComboBox->setFocus(Qt::OtherFocusReason);
    return false;
}

void Window1::Listbox1VisibleTimer_Action()
{
    hideList();
}

bool Window1::focusNextPrevChild(bool next)
{
    QWidget *from = focusWidget();
    if (!Listbox1->isVisible() || !from)
        return QMainWindow::focusNextPrevChild(next);
    // The open list covers the action buttons: Tab goes round the field, the
    // list and the buttons beside the field, in the window's focus order.
    for (QWidget *control = next ? from->nextInFocusChain() : from->previousInFocusChain();
         control && control != from; control = next ? control->nextInFocusChain() : control->previousInFocusChain()) {
        if (takesTabFocusBesideList(control)) {
            control->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return true;
}

bool Window1::takesTabFocusBesideList(QWidget *control) const
{
    if (control->window() != this || !control->isVisibleTo(this) || !control->isEnabled() || control->focusProxy()
        || (control->focusPolicy() & Qt::TabFocus) != Qt::TabFocus)
        return false;
    if (control == Listbox1 || Listbox1->isAncestorOf(control))
        return control == Listbox1 && listOffersRows();
    const QRect list(Listbox1->mapTo(this, QPoint(0, 0)), Listbox1->size());
    return !list.intersects(QRect(control->mapTo(this, QPoint(0, 0)), control->size()));
}

void Window1::hideList()
{
    // A hidden list would hand the keyboard on to the next control.
    const bool hadFocus = Listbox1->hasFocus();
    Listbox1->hide();
    if (hadFocus)
        SearchComboBox->setFocus(Qt::OtherFocusReason);
}

void Window1::Listbox1_DoubleClick()
{
    ActionPersonRecord();
}

void Window1::Listbox1_Change()
{
    // A change of the list's selection picks nothing by itself.
}

// ---------------------------------------------------------------------------
// Actions by kind

void Window1::showRecordKind(const QString &caption, ActionsByKind::RecordPicture picture)
{
    BevelButtonRecord->setText(caption + CaptionSuffix(QStringLiteral("1")));
    setPicture(BevelButtonRecord, recordPicture(picture));
}

void Window1::EnableActions()
{
    const std::optional<ActionsByKind::Settings> settings = ActionsByKind::For(m_selectedPK, m_selectedRole);
    if (!settings) {
        services().errors().HandleError(QStringLiteral("No Role Match"), m_selectedPK,
                                        QStringLiteral("Window1.EnableActions"), nullptr);
        return;
    }
    showRecordKind(settings->recordCaption, settings->recordPicture);
    BevelButtonRecord->setEnabled(settings->record);
    BevelButtonCopy->setEnabled(settings->copy);
    BevelButtonIAM->setEnabled(settings->iam);
    BevelButtonPortal->setEnabled(settings->portal);
    BevelButtonEmail->setEnabled(settings->email);
    BevelButtonImpersonate->setEnabled(settings->impersonate);
    MainMenuBar *menuBar = MainMenuBar::instance();
    menuBar->item(QStringLiteral("ActionPersonRecord"))->setText(settings->recordMenuText);
    menuBar->refresh();
}

void Window1::Event_EnableMenuItems()
{
    MainMenuBar *menuBar = MainMenuBar::instance();
    const auto set = [menuBar](const char *name, bool enabled) {
        menuBar->item(QLatin1String(name))->setEnabled(enabled);
    };
    switch (ActionsByKind::MenuItemsFor(m_selectedPK, m_selectedRole)) {
    case ActionsByKind::MenuItems::AllRecordItems:
        for (const char *name : {"ActionPersonRecord", "ActionEmail", "ActionAIMRecord", "ActionPortal",
                                 "ActionImpersonate"})
            set(name, true);
        break;
    case ActionsByKind::MenuItems::RecordPageOnly:
        set("ActionPersonRecord", true);
        for (const char *name : {"ActionEmail", "ActionAIMRecord", "ActionPortal", "ActionImpersonate"})
            set(name, false);
        break;
    case ActionsByKind::MenuItems::Unchanged:
        break;
    }
}

// ---------------------------------------------------------------------------
// Recents

void Window1::AddSelectedToRecentsMenu()
{
    m_recents.Add(SearchComboBox->text(), m_selectedPK, m_selectedRole);
    QMenu *menu = textMenu(RecentsBevelButton1, m_recents.Texts());
    connect(menu, &QMenu::triggered, this,
            Guard::slot([this](QAction *item) { RecentsBevelButton1_MenuSelected(item); }));
    replaceMenu(RecentsBevelButton1, menu);
    // The button has no action of its own: a click opens the menu, as the Copy
    // button's does.
    RecentsBevelButton1->setPopupMode(QToolButton::InstantPopup);
    RecentsBevelButton1->setEnabled(true);
}

void Window1::RecentsBevelButton1_MenuSelected(QAction *item)
{
    const QString text = item->data().toString();
    SearchComboBox->setText(text);
    m_selectedPK = m_recents.KeyOf(text);
    SelectedPKLabel->setText(QStringLiteral("Record ID: ") + m_selectedPK);
    m_selectedRole = m_recents.KindOf(text);
    Listbox1->hide();
    EnableActions();
}
