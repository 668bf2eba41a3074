/*
 * Drives the search window: a text field and a role selector feed DirectorySearch, a pop-up list
 * shows the rows, and picking a row stores its key and kind in SelectedPK and SelectedRole. Those
 * two fields are the shared state that every action button, copy choice, recents entry and menu
 * command reads, and ActionsByKind decides which buttons and menu items they enable. Events reach
 * the handlers through Qt signals and this window's event filter. SearchComboBoxTextChangedByCode
 * lets code write the field without starting a new search. Startup can also check for an update
 * over the network and report the outcome in dialogs.
 */
#include "Window1.h"

#include "ActionsByKind.h"
#include "DirectorySearch.h"
#include "PersonLookup.h"
#include "RecordAddresses.h"
#include "ResultItemDelegate.h"
#include "ResultListModel.h"
#include "SegmentedControl.h"
#include "UpdateCheck.h"

#include "app/AboutWindow.h"
#include "app/App.h"
#include "app/Clipboard.h"
#include "app/Database.h"
#include "app/Dialogs.h"
#include "app/Exceptions.h"
#include "app/Guard.h"
#include "app/MainMenuBar.h"
#include "app/Pictures.h"
#include "app/ServiceConfig.h"
#include "app/UrlOpener.h"
#include "settings/PrefWindow.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMetaEnum>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

// Held as a QPointer, so it becomes null when the window is destroyed and the next instance() call
// builds a fresh window.
QPointer<Window1> Window1::s_instance;

namespace {

// Dialog texts shared by actions run with no record picked and by failed e-mail or user name
// lookups.
const QString kNoMatch = QStringLiteral("No Match");
const QString kUserEmailNotFound = QStringLiteral("Error. User Email Not Found");

// Shows a picture on a button at the picture's own size.
void setPicture(QToolButton *button, const QIcon &picture)
{
    button->setIcon(picture);
    // An icon with several fixed sizes uses the first size listed; an icon that reports none keeps
    // the button's default icon size.
    const QList<QSize> sizes = picture.availableSizes();
    if (!sizes.isEmpty())
        button->setIconSize(sizes.first());
}

QIcon recordPicture(ActionsByKind::RecordPicture picture)
{
    // The Person value gets the contact picture; every other RecordPicture value gets the file
    // picture.
    return picture == ActionsByKind::RecordPicture::Person ? baseline_contact_page_black_36dp()
                                                           : baseline_insert_drive_file_black_18dp();
}

QToolButton *actionButton(QWidget *parent, const char *name, const QString &caption, const QRect &geometry,
                          const QIcon &picture)
{
    // Action buttons start disabled; EnableActions turns them on once a record is picked, and
    // ClearSearch turns most of them off again.
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    setPicture(button, picture);
    button->setText(caption);
    button->setGeometry(geometry);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setEnabled(false);
    return button;
}

QToolButton *smallButton(QWidget *parent, const char *name, const QRect &geometry, const QIcon &picture)
{
    // Icon-only buttons; unlike the action buttons, these start enabled.
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    setPicture(button, picture);
    button->setGeometry(geometry);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

QLabel *label(QWidget *parent, const char *name, const QString &text, const QRect &geometry, int pixelSize)
{
    // Text in these labels cannot be selected or followed as a link, and the font size is set in
    // pixels rather than points.
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(geometry);
    QFont font = l->font();
    font.setPixelSize(pixelSize);
    l->setFont(font);
    l->setTextInteractionFlags(Qt::NoTextInteraction);
    return l;
}

// A drop-down menu of texts; each item carries its text unchanged in its data
// ("&" in it is shown, not taken for a keyboard mark).
QMenu *textMenu(QWidget *owner, const QStringList &texts)
{
    // Parented to the owner, so the menu is destroyed together with its button.
    auto *menu = new QMenu(owner);
    for (const QString &text : texts) {
        QAction *item = menu->addAction(QString(text).replace(QLatin1Char('&'), QLatin1String("&&")));
        item->setData(text);
    }
    return menu;
}

void replaceMenu(QToolButton *button, QMenu *menu)
{
    // The old menu is deleted later rather than at once, so a menu still delivering a triggered
    // signal is not destroyed during that call; setMenu does not take ownership of or delete it.
    if (QMenu *previous = button->menu())
        previous->deleteLater();
    button->setMenu(menu);
}

} // namespace

Window1 *Window1::instance()
{
    // Created on the first call; exists() checks for the window without creating one.
    if (!s_instance)
        s_instance = new Window1;
    return s_instance;
}

bool Window1::exists()
{
    return !s_instance.isNull();
}

QString Window1::CaptionSuffix(const QString &digit)
{
    // Two spaces, the platform's menu modifier symbol, then the digit, appended after a caption so
    // the button shows its Action menu shortcut.
    return QStringLiteral("  ") + App::GetMenuModifierSymbol() + digit;
}

Window1::Window1()
    : QMainWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("Window1"));
    MainMenuBar::instance()->attach(this);
    setWindowTitle(QStringLiteral("Tessorin"));
    // Controls must exist before ConnectControls wires them and before Event_Open builds the
    // portal menu and retimes the list timer.
    CreateControls();
    ConnectControls();
    AddMenuHandlers();
    Event_Open();
}

Window1::~Window1() = default;

QString Window1::pref(const char *key) const
{
    // Keys are Latin-1 C strings, read from the App's preference store.
    return App::instance()->GetPref(QLatin1String(key));
}

// ---------------------------------------------------------------------------
// Layout

void Window1::CreateControls()
{
    auto *content = new QWidget(this);
    content->setObjectName(QStringLiteral("Window1Content"));
    content->setFixedSize(602, 290);
    setCentralWidget(content);
    // The window keeps the size of its content and cannot be resized.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    // Positions are absolute within the 602 by 290 content; the six action buttons form two rows,
    // at y 110 and y 165, and three columns, at x 20, 210 and 400.
    BevelButtonImpersonate = actionButton(content, "BevelButtonImpersonate", QStringLiteral("Impersonate"),
                                          QRect(210, 165, 178, 43), baseline_supervised_user_circle_black_18dp());
    // Shows the picked record's key; it sits where CopiedLabel1 does, which stands in for it
    // briefly after a click copies the key.
    SelectedPKLabel = label(content, "SelectedPKLabel", QString(), QRect(20, 78, 100, 20), 10);
    BevelButtonPortal = actionButton(content, "BevelButtonPortal", QStringLiteral("Portal Login"),
                                     QRect(400, 110, 178, 43), baseline_supervised_user_circle_black_18dp());
    BevelButtonPortal->setToolTip(QStringLiteral("Portal Login"));
    BevelButtonIAM = actionButton(content, "BevelButtonIAM", QStringLiteral("IAM Record"), QRect(210, 110, 178, 43),
                                  baseline_security_black_36dp());
    BevelButtonRecord = actionButton(content, "BevelButtonRecord", QStringLiteral("Person Record"),
                                     QRect(20, 110, 178, 43), baseline_contact_page_black_36dp());
    BevelButtonRecord->setToolTip(QStringLiteral("Person Record"));

    URLConnection1 = new QNetworkAccessManager(this);
    URLConnection1->setObjectName(QStringLiteral("URLConnection1"));

    // A single-line field; each change of its text goes through SearchComboBox_TextChange and can
    // start a search.
    SearchComboBox = new QLineEdit(content);
    SearchComboBox->setObjectName(QStringLiteral("SearchComboBox"));
    SearchComboBox->setGeometry(16, 56, 493, 22);
    SearchComboBox->setPlaceholderText(QStringLiteral("Search"));
    {
        // The field's colours are fixed to white and black instead of following the palette in
        // use.
        QPalette palette = SearchComboBox->palette();
        palette.setColor(QPalette::Base, Qt::white);
        palette.setColor(QPalette::Text, Qt::black);
        SearchComboBox->setPalette(palette);
    }

    SegmentedButtonRole = new SegmentedControl(content);
    SegmentedButtonRole->setObjectName(QStringLiteral("SegmentedButtonRole"));
    SegmentedButtonRole->setGeometry(20, 19, 545, 25);
    // The order of segments gives the index that SearchChanged passes to DirectorySearch::Search;
    // for example, Students is index 2.
    for (const char *title : {"All", "Fac/Staff", "Students", "Parents", "Alumni", "Courses", "Classes"})
        SegmentedButtonRole->addSegment(QString::fromLatin1(title), 77);
    SegmentedButtonRole->sizeSegmentsToFit();

    RecentsBevelButton1 = smallButton(content, "RecentsBevelButton1", QRect(554, 56, 24, 22),
                                      baseline_access_time_black_18dp());
    // Recents stays disabled until AddSelectedToRecentsMenu gives it a first entry.
    RecentsBevelButton1->setEnabled(false);
    ClearBevelButton = smallButton(content, "ClearBevelButton", QRect(521, 56, 24, 22), baseline_cancel_black_18dp());

    URLConnection2 = new QNetworkAccessManager(this);
    URLConnection2->setObjectName(QStringLiteral("URLConnection2"));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // A 2 ms precise timer drives the Copied! fade one alpha step per tick; 254 steps take at
    // least about 508 ms.
    Timer1->setTimerType(Qt::PreciseTimer);
    Timer1->setInterval(2);

    CopiedLabel1 = label(content, "CopiedLabel1", QStringLiteral("Copied!"), QRect(20, 78, 52, 20), 10);
    // Hidden at alpha 0, which is fully opaque, until SelectedPKLabel_MouseUp shows it.
    CopiedLabel1->hide();
    setCopiedAlpha(0);

    BevelButtonEmail = actionButton(content, "BevelButtonEmail", QStringLiteral("Send Email"), QRect(20, 165, 178, 43),
                                    baseline_email_black_36dp());
    BevelButtonEmail->setToolTip(QStringLiteral("Send Email"));
    BevelButtonCopy = actionButton(content, "BevelButtonCopy", QStringLiteral("Copy"), QRect(400, 165, 178, 43),
                                   baseline_content_copy_black_36dp());
    // A click opens the copy menu at once; the menu's items are added at the end of
    // CreateControls.
    BevelButtonCopy->setPopupMode(QToolButton::InstantPopup);

    ListModel = new ResultListModel(this);
    Listbox1 = new QListView(content);
    Listbox1->setObjectName(QStringLiteral("Listbox1"));
    // The list starts outside the content and hidden; SearchChanged moves it under the field at
    // (20, 78) before showing it.
    Listbox1->setGeometry(-512, -255, 479, 192);
    Listbox1->setModel(ListModel);
    Listbox1->setUniformItemSizes(true);
    Listbox1->setSelectionMode(QAbstractItemView::SingleSelection);
    Listbox1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Listbox1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Listbox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Listbox1->setDragEnabled(false);
    // The delegate reads the field's current text each time it paints, so rows are drawn against
    // the live search text.
    Listbox1->setItemDelegate(new ResultItemDelegate([this] { return SearchComboBox->text(); }, Listbox1));
    Listbox1->hide();

    GroupBox1 = new QGroupBox(content);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    // This strip also serves as the handle for dragging the window; see GroupBox1_MouseDown.
    GroupBox1->setGeometry(0, 257, 602, 41);
    GroupBox1->setFlat(true);
    // Children of the status bar are placed in window coordinates less its origin.
    DataCacheLabel = label(GroupBox1, "DataCacheLabel", QStringLiteral("Last data cached: 12/29/20 4:35pm"),
                           QRect(299, 8, 283, 16), 12);
    DataCacheLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    RecordCountLabel = label(GroupBox1, "RecordCountLabel", QStringLiteral("Person Records: 0000"),
                             QRect(20, 8, 136, 16), 12);
    for (QLabel *grey : {DataCacheLabel, RecordCountLabel}) {
        QPalette palette = grey->palette();
        palette.setColor(QPalette::WindowText, QColor(0x79, 0x79, 0x79));
        grey->setPalette(palette);
    }
    Line1 = new QFrame(GroupBox1);
    Line1->setObjectName(QStringLiteral("Line1"));
    // A one-pixel line drawn by filling its background, used as a separator along the top of the
    // strip.
    Line1->setGeometry(0, 1, 602, 1);
    Line1->setFrameShape(QFrame::NoFrame);
    Line1->setAutoFillBackground(true);
    {
        QPalette palette = Line1->palette();
        palette.setColor(QPalette::Window, QColor(0xA9, 0xA9, 0xA9));
        Line1->setPalette(palette);
    }

    Listbox1VisibleTimer = new QTimer(this);
    Listbox1VisibleTimer->setObjectName(QStringLiteral("Listbox1VisibleTimer"));
    // Single-shot, so each start, including each press in the list, ends in one hide of the list;
    // Event_Open later shortens it to 250 ms.
    Listbox1VisibleTimer->setSingleShot(true);
    Listbox1VisibleTimer->setInterval(1000);
    Listbox1VisibleTimer->start();

    // Keyboard focus order of the controls that take it.
    QWidget *order[] = {SearchComboBox,  Listbox1,          RecentsBevelButton1, BevelButtonRecord,
                        BevelButtonIAM,  BevelButtonPortal, ClearBevelButton,    BevelButtonEmail,
                        BevelButtonCopy, BevelButtonImpersonate};
    // Links each widget to the next one, which makes nine links for ten widgets.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // Caption suffixes: the digit of the matching Action menu command.
    BevelButtonRecord->setText(BevelButtonRecord->text() + CaptionSuffix(QStringLiteral("1")));
    BevelButtonIAM->setText(BevelButtonIAM->text() + CaptionSuffix(QStringLiteral("2")));
    BevelButtonPortal->setText(BevelButtonPortal->text() + CaptionSuffix(QStringLiteral("3")));
    BevelButtonEmail->setText(BevelButtonEmail->text() + CaptionSuffix(QStringLiteral("4")));
    BevelButtonImpersonate->setText(BevelButtonImpersonate->text() + CaptionSuffix(QStringLiteral("5")));

    // These captions come back as item data in BevelButtonCopy_MenuSelected and must match the
    // texts it compares against, ignoring case.
    BevelButtonCopy->setMenu(textMenu(BevelButtonCopy, {QStringLiteral("Record PK"), QStringLiteral("Record URL"),
                                                        QStringLiteral("E-Mail")}));
}

void Window1::ConnectControls()
{
    connect(SearchComboBox, &QLineEdit::textChanged, this, Guard::slot([this] { SearchComboBox_TextChange(); }));
    connect(SegmentedButtonRole, &SegmentedControl::pressed, this,
            Guard::slot([this](int index) { SegmentedButtonRole_Pressed(index); }));
    connect(ClearBevelButton, &QToolButton::clicked, this, Guard::slot([this] { ClearBevelButton_Action(); }));
    connect(BevelButtonRecord, &QToolButton::clicked, this, Guard::slot([this] { ActionPersonRecord(); }));
    connect(BevelButtonIAM, &QToolButton::clicked, this, Guard::slot([this] { ActionAIMRecord(); }));
    connect(BevelButtonPortal, &QToolButton::clicked, this, Guard::slot([this] { ActionPortal(QString()); }));
    connect(BevelButtonEmail, &QToolButton::clicked, this, Guard::slot([this] { ActionEmail(); }));
    connect(BevelButtonImpersonate, &QToolButton::clicked, this, Guard::slot([this] { ActionImpersonate(); }));
    // The copy menu must already be set, so this needs CreateControls to have run; the portal and
    // recents menus are connected where they are built because they get replaced.
    connect(BevelButtonCopy->menu(), &QMenu::triggered, this,
            Guard::slot([this](QAction *item) { BevelButtonCopy_MenuSelected(item); }));
    connect(Timer1, &QTimer::timeout, this, Guard::slot([this] { Timer1_Action(); }));

    SearchComboBox->installEventFilter(this);
    Listbox1->installEventFilter(this);
    // Mouse presses on a list arrive at its viewport, not at the list itself, so the viewport is
    // filtered too.
    Listbox1->viewport()->installEventFilter(this);
    SelectedPKLabel->installEventFilter(this);
    GroupBox1->installEventFilter(this);
    centralWidget()->installEventFilter(this);
    connect(Listbox1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                // The keyboard counter follows the list's current row, however it moved.
                if (current.isValid())
                    SearchListboxSelectedRow = current.row();
            });
    // Listbox1_Change does nothing, so a selection alone never picks a record; picks come only
    // from Enter or a click.
    connect(Listbox1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            Guard::slot([this] { Listbox1_Change(); }));
    connect(Listbox1, &QListView::doubleClicked, this, Guard::slot([this] { Listbox1_DoubleClick(); }));
    connect(Listbox1VisibleTimer, &QTimer::timeout, this, Guard::slot([this] { Listbox1VisibleTimer_Action(); }));
}

bool Window1::eventFilter(QObject *watched, QEvent *event)
{
    // Stays false unless a handler consumes the event; anything not consumed goes on to the base
    // filter and then to the watched object.
    bool consumed = false;
    Guard::run([&] {
        switch (event->type()) {
        case QEvent::KeyPress: {
            auto *key = static_cast<QKeyEvent *>(event);
            if (watched == SearchComboBox)
                consumed = SearchComboBox_KeyDown(key);
            else if (watched == Listbox1)
                consumed = Listbox1_KeyDown(key);
            break;
        }
        case QEvent::MouseButtonPress: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (watched == Listbox1->viewport()) {
                // Listbox1_MouseDown and Listbox1_CellClick both return false, so the press still
                // reaches the list, which moves its own selection.
                consumed = Listbox1_MouseDown();
                const QModelIndex index = Listbox1->indexAt(mouse->position().toPoint());
                if (mouse->button() == Qt::LeftButton && index.isValid())
                    consumed = Listbox1_CellClick(index.row()) || consumed;
            } else if (watched == SelectedPKLabel) {
                // Presses and releases on the key label are consumed, and the copy happens on the
                // release.
                consumed = SelectedPKLabel_MouseDown();
            } else if (watched == GroupBox1 && mouse->button() == Qt::LeftButton) {
                // Only the left button starts a window drag from the status strip.
                consumed = GroupBox1_MouseDown(mouse->position().toPoint());
            } else if (watched == centralWidget()) {
                // Presses on the bare content are consumed, and the matching release hides the
                // result list.
                consumed = Event_MouseDown();
            }
            break;
        }
        case QEvent::MouseMove:
            // Moves are followed only during the drag handled here, not when the platform's system
            // move has taken over.
            if (watched == GroupBox1 && m_dragging)
                GroupBox1_MouseDrag(static_cast<QMouseEvent *>(event)->position().toPoint());
            break;
        case QEvent::MouseButtonRelease:
            if (watched == SelectedPKLabel) {
                SelectedPKLabel_MouseUp();
                consumed = true;
            } else if (watched == GroupBox1) {
                m_dragging = false;
            } else if (watched == centralWidget()) {
                Event_MouseUp();
            }
            break;
        default:
            break;
        }
    });
    return consumed || QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Window events and the status bar

void Window1::Event_Open()
{
    // Checks for an update at startup only when that preference reads as true.
    if (App::IsTrue(pref("update_notifications")))
        CheckAppUpdate();
    // The comma-separated suffix list becomes the portal button's menu; for example, "a,b" gives
    // two items. Items are not trimmed, so spaces around the commas are kept.
    if (!pref("portal_sufixes").isEmpty())
        setPortalSuffixes(pref("portal_sufixes").split(QLatin1Char(',')));
    recentItemsPK.clear();
    recentItemsRole.clear();
    // From here on, a press in the list hides the list a quarter of a second later.
    Listbox1VisibleTimer->setInterval(250);
}

void Window1::setPortalSuffixes(const QStringList &suffixes)
{
    // Each call builds a fresh menu and connects it before swapping it in, because the old menu is
    // thrown away together with its connection.
    QMenu *menu = textMenu(BevelButtonPortal, suffixes);
    connect(menu, &QMenu::triggered, this,
            Guard::slot([this](QAction *item) { BevelButtonPortal_MenuSelected(item); }));
    replaceMenu(BevelButtonPortal, menu);
    // The main part of the button runs ActionPortal with no suffix, and its arrow opens the suffix
    // menu.
    BevelButtonPortal->setPopupMode(QToolButton::MenuButtonPopup);
}

void Window1::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Runs only when the window becomes active, not when it loses activation, so the count and the
    // cache time refresh each time the window comes back to the front.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Guard::run([this] { Event_Activate(); });
}

void Window1::Event_Activate()
{
    const qint64 count = GetCachedRecordCount();
    // With no cached records, the field keeps its enabled state and the count label keeps its old
    // text; the field is never disabled here.
    if (count > 0) {
        SearchComboBox->setEnabled(true);
        RecordCountLabel->setText(QStringLiteral("Person Records: ") + QString::number(count));
    }
    DataCacheLabel->setText(QStringLiteral("Last data cached: ") + pref("last_data_cache_timestamp"));
}

void Window1::closeEvent(QCloseEvent *event)
{
    // The close is always accepted, and then the App is asked to quit with code 0.
    event->accept();
    Guard::run([this] { Event_Close(); });
}

void Window1::Event_Close()
{
    App::instance()->Quit(0);
}

bool Window1::Event_MouseDown()
{
    return true;
}

void Window1::Event_MouseUp()
{
    Listbox1->hide();
}

bool Window1::GroupBox1_MouseDown(const QPoint &position)
{
    // The frame's top-left is the start point that GroupBox1_MouseDrag offsets, because move()
    // positions a top-level window by its frame.
    dragBounds = QRectF(frameGeometry());
    mouse_x = position.x();
    mouse_y = position.y();
    // Where the platform moves windows itself, it does it best.
    if (windowHandle() && windowHandle()->startSystemMove())
        return true;
    // Reached only when no system move started; from here, moves over the strip go to
    // GroupBox1_MouseDrag until the button is released.
    m_dragging = true;
    m_dragStartGlobal = GroupBox1->mapToGlobal(position);
    return true;
}

void Window1::GroupBox1_MouseDrag(const QPoint &position)
{
    // Positions relative to the status bar move with the window; the mouse's
    // travel is measured on the screen instead.
    const QPoint travel = GroupBox1->mapToGlobal(position) - m_dragStartGlobal;
    // For example, with the frame at (100, 100) and the mouse now 30 right and 10 up of where it
    // was pressed, the window moves to (130, 90).
    move(dragBounds.topLeft().toPoint() + travel);
}

bool Window1::HasAllRequiredPrefs()
{
    // True only when the short code, the API user name and the API token are all non-empty.
    if (pref("short_code").isEmpty())
        return false;
    if (pref("api_username").isEmpty())
        return false;
    return !App::instance()->GetAPIToken().isEmpty();
}

// ---------------------------------------------------------------------------
// Search

DirectorySearch &Window1::search()
{
    App *app = App::instance();
    Database *db = app->DB.get();
    // The search object is kept between calls and rebuilt whenever the App's database pointer
    // changes, so it does not stay bound to a replaced database.
    if (!m_search || m_search->database() != db)
        m_search = std::make_unique<DirectorySearch>(db, app);
    return *m_search;
}

void Window1::SearchComboBox_TextChange()
{
    // Non-empty text typed by hand searches, and text written by code is skipped once. Empty text
    // always clears the search, even when code wrote it.
    const qsizetype length = SearchComboBox->text().size();
    if (length > 0 && !SearchComboBoxTextChangedByCode)
        SearchChanged();
    else if (length == 0)
        ClearSearch();
    // The flag is reset after every change, so it covers only the one change that writeFieldByCode
    // made.
    if (SearchComboBoxTextChangedByCode)
        SearchComboBoxTextChangedByCode = false;
}

void Window1::SearchChanged()
{
    // A new search drops any picked record, which leaves the key label blank.
    SelectedPK.clear();
    SelectedPKLabel->setText(QString());

    QList<ResultRow> rows;
    // Whatever happens, the list ends up showing what the search found so far.
    const auto fill = qScopeGuard([this, &rows] { ListModel->setRows(std::move(rows)); });
    // The list is moved under the field, shown and raised above the buttons before the rows
    // arrive.
    Listbox1->move(20, 78);
    Listbox1->show();
    Listbox1->raise();
    // If Search throws, rows is still empty and the guard empties the list.
    rows = search().Search(SearchComboBox->text(), SegmentedButtonRole->selectedIndex());
}

void Window1::SegmentedButtonRole_Pressed(int)
{
    // With a record picked, changing the role only empties the field, and the field's change
    // handler then clears the search. Otherwise, the search runs again for the new role once
    // records are cached.
    if (!SelectedPK.isEmpty()) {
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
    // When the field held text, this raises textChanged, and SearchComboBox_TextChange calls
    // ClearSearch again for the now empty field.
    SearchComboBox->setText(QString());
    SearchComboBox->setFocus();
    SelectedPK.clear();
    SelectedPKLabel->setText(QString());
    Listbox1->hide();
    // The record button's caption and picture go back to the person defaults, since EnableActions
    // may have changed them for another kind.
    BevelButtonRecord->setText(QStringLiteral("Person Record"));
    BevelButtonRecord->setText(BevelButtonRecord->text() + CaptionSuffix(QStringLiteral("1")));
    setPicture(BevelButtonRecord, baseline_contact_page_black_36dp());
    for (QToolButton *button : {BevelButtonRecord, BevelButtonCopy, BevelButtonPortal, BevelButtonIAM, BevelButtonEmail})
        button->setEnabled(false);
    // Refreshes the menu bar so its items follow the cleared pick.
    MainMenuBar::instance()->refresh();
}

qint64 Window1::GetCachedRecordCount()
{
    App *app = App::instance();
    return DirectorySearch::CachedPersonCount(app->DB.get(), app);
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
    // ClearAndSelect makes the row current and the only selected row, which also updates
    // SearchListboxSelectedRow through currentRowChanged.
    Listbox1->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    Listbox1->scrollTo(index);
}

void Window1::takeRecordOf(int row)
{
    // The row's key becomes the picked record, and its kind becomes the role that ActionsByKind
    // and RecordAddresses work from.
    const ResultRow &picked = ListModel->row(row);
    SelectedPK = picked.key;
    SelectedPKLabel->setText(QStringLiteral("Record ID: ") + SelectedPK);
    SelectedRole = picked.kind;
}

void Window1::writeFieldByCode(const QString &text)
{
    // The flag swallows exactly one change; writing the text the field already
    // holds makes none.
    if (SearchComboBox->text() == text)
        return;
    SearchComboBoxTextChangedByCode = true;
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
        // Enter, Return, Down and Tab all move focus into the list and make its first row current
        // without picking it.
        Listbox1->setFocus(Qt::TabFocusReason);
        selectListRow(0);
        SearchListboxSelectedRow = 0;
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
        // Enter on a hidden list, or with no current row, is still swallowed.
        if (!listOffersRows() || !current.isValid())
            return true;
        const int row = current.row();
        // Order matters: the record is taken first, then the field is written by code so the
        // change does not start a search that would clear the pick. The recents entry comes last
        // because it reads the field's text.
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
    // Restarting the single-shot timer hides the list shortly after a press, which leaves the
    // click time to pick a row.
    Listbox1VisibleTimer->start();
    return false;
}

bool Window1::Listbox1_CellClick(int row)
{
    // A click picks the row directly, as Enter does, but leaves the list for the timer to hide.
    selectListRow(row);
    writeFieldByCode(ListModel->row(row).text);
    takeRecordOf(row);
    AddSelectedToRecentsMenu();
    EnableActions();
    SearchListboxSelectedRow = row;
    return false;
}

void Window1::Listbox1VisibleTimer_Action()
{
    Listbox1->hide();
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

bool Window1::SelectedRoleIsPerson() const
{
    // Decided by ActionsByKind from the kind of the picked row alone.
    return ActionsByKind::IsPersonKind(SelectedRole);
}

void Window1::EnableActions()
{
    // Settings depend on the picked key and kind; when none match, No Role Match is reported and
    // every button keeps its current state.
    const std::optional<ActionsByKind::Settings> settings = ActionsByKind::For(SelectedPK, SelectedRole);
    if (!settings) {
        App::instance()->HandleError(QStringLiteral("No Role Match"), SelectedPK, QStringLiteral("Window1.EnableActions"),
                                     nullptr);
        return;
    }
    // Setting the caption removes the shortcut suffix, so the suffix is appended again.
    BevelButtonRecord->setText(settings->recordCaption);
    BevelButtonRecord->setText(BevelButtonRecord->text() + CaptionSuffix(QStringLiteral("1")));
    setPicture(BevelButtonRecord, recordPicture(settings->recordPicture));
    BevelButtonRecord->setEnabled(settings->record);
    BevelButtonCopy->setEnabled(settings->copy);
    BevelButtonIAM->setEnabled(settings->iam);
    BevelButtonPortal->setEnabled(settings->portal);
    BevelButtonEmail->setEnabled(settings->email);
    BevelButtonImpersonate->setEnabled(settings->impersonate);
    MainMenuBar *menuBar = MainMenuBar::instance();
    // The Action menu's record item also gets a text that depends on the kind.
    menuBar->item(QStringLiteral("ActionPersonRecord"))->setText(settings->recordMenuText);
    menuBar->refresh();
}

void Window1::Event_EnableMenuItems()
{
    MainMenuBar *menuBar = MainMenuBar::instance();
    const auto set = [menuBar](const char *name, bool enabled) {
        menuBar->item(QLatin1String(name))->setEnabled(enabled);
    };
    // Unchanged leaves all five items as they are.
    switch (ActionsByKind::MenuItemsFor(SelectedPK, SelectedRole)) {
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
    const QString text = SearchComboBox->text();
    // Texts are appended even when already present, so the menu can list one text twice, and the
    // key and kind maps then hold the latest pick for that text.
    recentItemsText.append(text);
    QMenu *menu = textMenu(RecentsBevelButton1, recentItemsText);
    connect(menu, &QMenu::triggered, this,
            Guard::slot([this](QAction *item) { RecentsBevelButton1_MenuSelected(item); }));
    replaceMenu(RecentsBevelButton1, menu);
    // The button has no action of its own: a click opens the menu, as the Copy
    // button's does.
    RecentsBevelButton1->setPopupMode(QToolButton::InstantPopup);
    RecentsBevelButton1->setEnabled(true);
    // The maps are keyed by the field text that the caller has just written.
    recentItemsPK.insert(text, SelectedPK);
    recentItemsRole.insert(text, SelectedRole);
}

void Window1::RecentsBevelButton1_MenuSelected(QAction *item)
{
    const QString text = item->data().toString();
    // Written directly rather than through writeFieldByCode, so a search runs and clears the pick;
    // the lines below then restore the pick and hide the list again.
    SearchComboBox->setText(text);
    SelectedPK = recentItemsPK.value(text);
    SelectedPKLabel->setText(QStringLiteral("Record ID: ") + SelectedPK);
    SelectedRole = recentItemsRole.value(text);
    Listbox1->hide();
    EnableActions();
}

// ---------------------------------------------------------------------------
// Record pages, portal, impersonation and e-mail

QString Window1::GetPersonRecordURL()
{
    // With no pick, this reports the error and returns an empty string.
    if (SelectedPK.isEmpty()) {
        App::instance()->HandleError(QStringLiteral("Not Match Found"), QString(),
                                     QStringLiteral("Window1.GetPersonRecordURL"), nullptr);
        return QString();
    }
    // The page address is built from the admin base URL, the short code, and the picked key and
    // kind.
    return RecordAddresses::RecordPage(ServiceConfig::current().adminBaseUrl, pref("short_code"), SelectedPK,
                                       SelectedRole);
}

std::optional<QString> Window1::GetEmailFromPersonPK()
{
    App *app = App::instance();
    // A missing address has already shown a dialog by the time this returns, so callers simply
    // stop on nullopt.
    const std::optional<QString> email = PersonLookup::Email(app->DB.get(), SelectedPK, app);
    if (!email)
        Dialogs::current().message(kUserEmailNotFound);
    return email;
}

std::optional<QString> Window1::GetUsernameFromPersonPK()
{
    App *app = App::instance();
    // The preference key for the mail domain depends on the picked kind.
    const QString domainKey = RecordAddresses::DomainSettingKey(SelectedRole);
    const std::optional<QString> name = PersonLookup::UserName(app->DB.get(), SelectedPK, pref("username"), app);
    if (!name) {
        Dialogs::current().message(kUserEmailNotFound);
        return std::nullopt;
    }
    const QString domain = app->GetPref(domainKey);
    // An empty domain setting for this kind leaves the bare user name; otherwise the name, "@" and
    // the domain are joined.
    return domain.isEmpty() ? *name : *name + QLatin1Char('@') + domain;
}

void Window1::ActionPersonRecord()
{
    if (SelectedPK.isEmpty()) {
        Dialogs::current().message(kNoMatch);
        return;
    }
    UrlOpener::current().open(GetPersonRecordURL());
}

void Window1::ActionAIMRecord()
{
    if (SelectedPK.isEmpty()) {
        Dialogs::current().message(kNoMatch);
        return;
    }
    UrlOpener::current().open(
        RecordAddresses::IamRecord(ServiceConfig::current().adminBaseUrl, pref("short_code"), SelectedPK));
}

void Window1::ActionPortal(const QString &suffix)
{
    if (SelectedPK.isEmpty()) {
        Dialogs::current().message(kNoMatch);
        return;
    }
    // Portal login and impersonation both need the user name, and a failed lookup has already
    // shown its dialog.
    const std::optional<QString> userName = GetUsernameFromPersonPK();
    if (!userName)
        return;
    UrlOpener::current().open(
        RecordAddresses::PortalLogin(ServiceConfig::current().portalsBaseUrl, *userName, pref("short_code"), suffix));
}

void Window1::ActionImpersonate()
{
    if (SelectedPK.isEmpty()) {
        Dialogs::current().message(kNoMatch);
        return;
    }
    const std::optional<QString> userName = GetUsernameFromPersonPK();
    if (!userName)
        return;
    UrlOpener::current().open(
        RecordAddresses::Impersonation(ServiceConfig::current().adminBaseUrl, *userName, pref("short_code")));
}

void Window1::ActionEmail()
{
    // Records of a non-person kind return without any dialog.
    if (!SelectedRoleIsPerson())
        return;
    const std::optional<QString> email = GetEmailFromPersonPK();
    if (!email)
        return;
    // An address that RecordAddresses does not accept as a single address is shown to the user
    // instead of being opened as a mail link.
    if (!RecordAddresses::IsSingleMailAddress(*email)) {
        Dialogs::current().message(QStringLiteral("The e-mail address of this record is not a single address, so no "
                                                  "message was started:\n") + *email);
        return;
    }
    UrlOpener::current().open(RecordAddresses::Mailto(*email));
}

void Window1::BevelButtonPortal_MenuSelected(QAction *item)
{
    ActionPortal(item->data().toString());
}

// ---------------------------------------------------------------------------
// Copying

void Window1::BevelButtonCopy_MenuSelected(QAction *item)
{
    const QString choice = item->data().toString();
    // Choices are compared, ignoring case, against the captions set in CreateControls; a choice
    // that matches none does nothing.
    const auto is = [&choice](const char *text) { return choice.compare(QLatin1String(text), Qt::CaseInsensitive) == 0; };
    if (is("Record PK") || is("Record URL")) {
        if (SelectedPK.isEmpty()) {
            Dialogs::current().message(kNoMatch);
            return;
        }
        // The key is copied as it is, while the URL comes from GetPersonRecordURL.
        Clipboard::current().setText(is("Record PK") ? SelectedPK : GetPersonRecordURL());
    } else if (is("E-Mail")) {
        if (!SelectedRoleIsPerson()) {
            Dialogs::current().message(QStringLiteral("No email for this record type"));
            return;
        }
        if (const std::optional<QString> email = GetEmailFromPersonPK())
            Clipboard::current().setText(*email);
    }
}

bool Window1::SelectedPKLabel_MouseDown()
{
    return true;
}

void Window1::SelectedPKLabel_MouseUp()
{
    // An empty label means no record is picked, so there is nothing to copy.
    if (SelectedPKLabel->text().isEmpty())
        return;
    // The Copied! label takes the key label's place while it fades.
    SelectedPKLabel->hide();
    CopiedLabel1->show();
    Timer1->start();
    Clipboard::current().setText(SelectedPK);
}

void Window1::setCopiedAlpha(int alpha)
{
    // Stored so that Timer1_Action can step on from the current value.
    m_copiedAlpha = alpha;
    QPalette palette = CopiedLabel1->palette();
    // The label's alpha counts up from opaque (0); Qt's counts down to transparent.
    palette.setColor(QPalette::WindowText, QColor(0, 0, 0, 255 - alpha));
    CopiedLabel1->setPalette(palette);
}

void Window1::Timer1_Action()
{
    // Each tick adds 1 until the value reaches 254; then the fade ends, the label hides, alpha
    // returns to 0 for next time, and the key label comes back.
    if (m_copiedAlpha < 254) {
        setCopiedAlpha(m_copiedAlpha + 1);
        return;
    }
    Timer1->stop();
    setCopiedAlpha(0);
    CopiedLabel1->hide();
    SelectedPKLabel->show();
}

// ---------------------------------------------------------------------------
// Update check

void Window1::CheckAppUpdate()
{
    // An empty service address means no check is made, and only a check asked for from the menu
    // tells the user so.
    const QString service = App::instance()->GetServiceURL();
    if (service.isEmpty()) {
        // A build without an update service: nothing to ask.
        if (App::instance()->update_action_from_menu) {
            App::instance()->update_action_from_menu = false;
            Dialogs::current().message(QStringLiteral("Checking for updates is not set up in this version."));
        }
        return;
    }
    const QString url =
        UpdateCheck::RequestUrl(service, App::GetCurrentVersion(), App::StageCode, App::GetOS());
    QNetworkRequest request{QUrl(url)};
    // The transfer time-out ends a stalled request, which then finishes with no HTTP status.
    request.setTransferTimeout(updateCheckTimeoutMs);
    request.setSslConfiguration(ServiceConfig::current().sslConfiguration());
    QNetworkReply *reply = URLConnection2->get(request);
    connect(reply, &QNetworkReply::finished, this, Guard::slot([this, reply, url] {
                // deleteLater defers the deletion, so the reply can still be read further down in
                // this slot.
                reply->deleteLater();
                const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
                // An invalid status attribute means no HTTP answer came back at all.
                if (!status.isValid()) {
                    // No reply at all: no connection, a time-out, a refused certificate.
                    App::instance()->update_action_from_menu = false;
                    reportUpdateServerUnreachable(
                        url, reply->errorString(),
                        QString::fromLatin1(QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error())));
                    return;
                }
                URLConnection2_ContentReceived(url, status.toInt(), QString::fromUtf8(reply->readAll()));
            }));
}

void Window1::reportUpdateServerUnreachable(const QString &url, const QString &message, const QString &reason)
{
    Dialogs::current().message(QStringLiteral("Error conecting to the update server. Please contact support."));
    const NetworkException failure(message, reason);
    App::instance()->HandleError(QStringLiteral("NetworkException"), url, QStringLiteral("Window1.CheckAppUpdate"),
                                 &failure);
}

void Window1::URLConnection2_ContentReceived(const QString &url, int httpStatus, const QString &content)
{
    App *app = App::instance();
    // Whatever the answer, the check that was waiting is over.
    const bool fromMenu = std::exchange(app->update_action_from_menu, false);
    // Only 2xx answers are parsed; any other status gives a default-constructed Reply.
    const bool success = httpStatus >= 200 && httpStatus < 300;
    const UpdateCheck::Reply reply = success ? UpdateCheck::Parse(content) : UpdateCheck::Reply{};
    switch (reply.kind) {
    case UpdateCheck::Reply::CheckFailed:
        app->HandleError(QStringLiteral("update_check_error"), url,
                         QStringLiteral("Window1.URLConnection2.ContentReceived"), nullptr);
        break;
    case UpdateCheck::Reply::NoUpdateNeeded:
        if (fromMenu)
            Dialogs::current().message(QStringLiteral("No updates available."));
        break;
    case UpdateCheck::Reply::UpdateAvailable: {
        Dialogs::Choice choice;
        choice.icon = QMessageBox::Information;
        choice.title = QStringLiteral("Update Available");
        choice.text = QStringLiteral("A newer version of Tessorin is available: ") + reply.version;
        choice.informativeText = reply.explanation;
        choice.buttons = {QStringLiteral("Not now"), QStringLiteral("Update")};
        // Button 1, Update, is the default, and Escape picks button 0, Not now.
        choice.defaultButton = 1;
        choice.escapeButton = 0;
        if (Dialogs::current().choose(choice) == 1)
            UrlOpener::current().open(ServiceConfig::current().downloadUrl);
        break;
    }
    }
}

// ---------------------------------------------------------------------------
// Menu commands

void Window1::AddMenuHandlers()
{
    MainMenuBar *menuBar = MainMenuBar::instance();
    // Each menu item name maps to a member function, which the lambda below calls on this window
    // through the pointer.
    const std::pair<const char *, bool (Window1::*)()> handlers[] = {
        {"PreferenceMenu", &Window1::_PreferenceMenu_Action},
        {"ActionPersonRecord", &Window1::_ActionPersonRecord_Action},
        {"ActionAIMRecord", &Window1::_ActionAIMRecord_Action},
        {"ActionPortal", &Window1::_ActionPortal_Action},
        {"AboutMenu", &Window1::_AboutMenu_Action},
        {"SupportMenu", &Window1::_SupportMenu_Action},
        {"FileCheckforupdates", &Window1::_FileCheckforupdates_Action},
        {"ActionSearch", &Window1::_ActionSearch_Action},
        {"ActionEmail", &Window1::_ActionEmail_Action},
        {"ActionImpersonate", &Window1::_ActionImpersonate_Action},
    };
    for (const auto &[name, handler] : handlers)
        menuBar->AddMenuHandler(this, QLatin1String(name), [this, handler] { return (this->*handler)(); });
    // Registers Event_EnableMenuItems as this window's callback for enabling menu items.
    menuBar->setEnableMenuItems(this, [this] { Event_EnableMenuItems(); });
}

bool Window1::_PreferenceMenu_Action()
{
    PrefWindow::instance()->Show();
    // Every menu handler in this window returns true.
    return true;
}

bool Window1::_ActionPersonRecord_Action()
{
    ActionPersonRecord();
    return true;
}

bool Window1::_ActionAIMRecord_Action()
{
    ActionAIMRecord();
    return true;
}

bool Window1::_ActionPortal_Action()
{
    ActionPortal(QString());
    return true;
}

bool Window1::_AboutMenu_Action()
{
    AboutWindow::instance()->Show();
    return true;
}

bool Window1::_SupportMenu_Action()
{
    UrlOpener::current().open(RecordAddresses::SupportMail(ServiceConfig::current().supportMailbox));
    return true;
}

bool Window1::_FileCheckforupdates_Action()
{
    // Marks the check as asked for from the menu, so a no-update answer or a missing service gets
    // reported; the reply handler clears the mark.
    App::instance()->update_action_from_menu = true;
    CheckAppUpdate();
    return true;
}

bool Window1::_ActionSearch_Action()
{
    // The list is hidden and focus goes to the field for a new search.
    Listbox1->hide();
    SearchComboBox->setFocus(Qt::ShortcutFocusReason);
    return true;
}

bool Window1::_ActionEmail_Action()
{
    ActionEmail();
    return true;
}

bool Window1::_ActionImpersonate_Action()
{
    ActionImpersonate();
    return true;
}
