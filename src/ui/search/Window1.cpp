/*
 * Builds the search window's controls at fixed positions, connects their signals to the window's
 * handlers through Guard::slot, and routes key and mouse presses of several child widgets through
 * one event filter. The constructor fixes the order of setup: first the search session, then the
 * controls, then the connections, the menu handlers and the open handler. The connections need
 * controls that already exist, such as the Copy button's menu. Window1 is one shared instance held
 * in a guarded pointer and made on the first call to instance. The helpers in the anonymous
 * namespace each make and configure one kind of control.
 */
#include "Window1.h"

#include "ResultItemDelegate.h"
#include "SegmentedControl.h"
#include "Window1Controls.h"

#include "core/errors/Guard.h"
#include "core/search/ResultListModel.h"
#include "core/search/SearchSession.h"
#include "core/settings/SettingKeys.h"
#include "core/storage/PersonCount.h"
#include "ui/shell/App.h"
#include "ui/shell/WindowServices.h"
#include "ui/menus/MainMenuBar.h"
#include "ui/desktop/Pictures.h"

#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QTimer>
#include <QToolButton>
#include <limits>

using namespace Window1Controls;

// A guarded pointer that turns null once the window is destroyed, so exists() then reports false
// and the next instance() call makes a new window.
QPointer<Window1> Window1::s_instance;

namespace {

// An action button shows its picture beside its caption, can be reached by Tab or by click, and
// starts disabled until something enables it.
QToolButton *actionButton(QWidget *parent, const char *name, const QString &caption, const QRect &geometry,
                          const QIcon &picture)
{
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

// An icon-only button that, unlike the action buttons, starts enabled.
QToolButton *smallButton(QWidget *parent, const char *name, const QRect &geometry, const QIcon &picture)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    setPicture(button, picture);
    button->setGeometry(geometry);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

// A label at a fixed pixel size that offers no text selection, links or keyboard interaction of
// its own.
QLabel *label(QWidget *parent, const char *name, const QString &text, const QRect &geometry, int pixelSize)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(geometry);
    QFont font = l->font();
    font.setPixelSize(pixelSize);
    l->setFont(font);
    l->setTextInteractionFlags(Qt::NoTextInteraction);
    return l;
}

// Changes one role in a copy of the widget's palette and sets the copy back, so the widget's other
// roles stay as they were.
void setColor(QWidget *widget, QPalette::ColorRole role, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(role, color);
    widget->setPalette(palette);
}

// The field is white with black text whatever the system palette says.
QLineEdit *searchField(QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(QStringLiteral("SearchComboBox"));
    field->setGeometry(16, 56, 493, 22);
    field->setPlaceholderText(QStringLiteral("Search"));
    // No length limit (a line edit takes 32,767 characters unless told).
    field->setMaxLength(std::numeric_limits<int>::max());
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    field->setPalette(palette);
    return field;
}

// Seven segments are added at 77 pixels each, 539 in all. They are then spread over the 545-pixel
// control, so the first six segments each get one of the six spare pixels.
SegmentedControl *roleFilter(QWidget *parent)
{
    auto *roles = new SegmentedControl(parent);
    roles->setObjectName(QStringLiteral("SegmentedButtonRole"));
    roles->setGeometry(20, 19, 545, 25);
    for (const char *title : {"All", "Fac/Staff", "Students", "Parents", "Alumni", "Courses", "Classes"})
        roles->addSegment(QString::fromLatin1(title), 77);
    roles->sizeSegmentsToFit();
    return roles;
}

QNetworkAccessManager *connection(QObject *owner, const char *name)
{
    auto *manager = new QNetworkAccessManager(owner);
    manager->setObjectName(QLatin1String(name));
    return manager;
}

// A named timer with its interval set; it is not started here.
QTimer *timer(QObject *owner, const char *name, int milliseconds)
{
    auto *t = new QTimer(owner);
    t->setObjectName(QLatin1String(name));
    t->setInterval(milliseconds);
    return t;
}

} // namespace

// Only the first call's services are used; later calls return the existing window and drop the
// services they were given.
Window1 *Window1::instance(std::shared_ptr<WindowServices> services)
{
    if (!s_instance)
        s_instance = new Window1(std::move(services));
    return s_instance;
}

bool Window1::exists()
{
    return !s_instance.isNull();
}

// For digit "2" the result is two spaces, then the menu modifier symbol, then "2", and it is
// appended to a caption such as "IAM Record".
QString Window1::CaptionSuffix(const QString &digit)
{
    return QStringLiteral("  ") + App::GetMenuModifierSymbol() + digit;
}

// CustomizeWindowHint turns off the default title-bar hints, and WindowTitleHint alone puts the
// title back, so the window has a title bar without the default buttons.
Window1::Window1(std::shared_ptr<WindowServices> handed)
    : QMainWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , HandedServices(std::move(handed))
{
    setObjectName(QStringLiteral("Window1"));
    MainMenuBar::instance()->attach(this);
    setWindowTitle(QStringLiteral("Tessorin"));
    // The session receives a function rather than a database, so each call asks the services again
    // and returns null while there are none. The error sink, by contrast, is fixed at
    // construction.
    m_search = new SearchSession(
        [this] { return hasServices() ? services().database() : nullptr; },
        hasServices() ? &services().errors() : nullptr, this);
    // Controls must exist before ConnectControls, which connects to their signals and installs
    // filters on them. Event_Open runs last, after everything is wired.
    CreateControls();
    connect(m_search, &SearchSession::results, this,
            Guard::slot([this](const ResultSet &rows) { showResults(rows); }));
    ConnectControls();
    AddMenuHandlers();
    Event_Open();
}

Window1::~Window1() = default;

// Layout

// The controls in the order of the design, each with its settings, then what
// their open handlers finish.
void Window1::CreateControls()
{
    QWidget *content = createContent();

    BevelButtonImpersonate = actionButton(content, "BevelButtonImpersonate", QStringLiteral("Impersonate"),
                                          QRect(210, 165, 178, 43), baseline_supervised_user_circle_black_18dp());
    SelectedPKLabel = label(content, "SelectedPKLabel", QString(), QRect(20, 78, 100, 20), 10);
    BevelButtonPortal = actionButton(content, "BevelButtonPortal", QStringLiteral("Portal Login"),
                                     QRect(400, 110, 178, 43), baseline_supervised_user_circle_black_18dp());
    BevelButtonPortal->setToolTip(QStringLiteral("Portal Login"));
    BevelButtonIAM = actionButton(content, "BevelButtonIAM", QStringLiteral("IAM Record"), QRect(210, 110, 178, 43),
                                  baseline_security_black_36dp());
    BevelButtonRecord = actionButton(content, "BevelButtonRecord", QStringLiteral("Person Record"),
                                     QRect(20, 110, 178, 43), baseline_contact_page_black_36dp());
    BevelButtonRecord->setToolTip(QStringLiteral("Person Record"));
    URLConnection1 = connection(this, "URLConnection1");
    SearchComboBox = searchField(content);
    SegmentedButtonRole = roleFilter(content);
    // The recents button starts disabled, unlike the clear button made with the same helper.
    RecentsBevelButton1 = smallButton(content, "RecentsBevelButton1", QRect(554, 56, 24, 22),
                                      baseline_access_time_black_18dp());
    RecentsBevelButton1->setEnabled(false);
    ClearBevelButton = smallButton(content, "ClearBevelButton", QRect(521, 56, 24, 22), baseline_cancel_black_18dp());
    URLConnection2 = connection(this, "URLConnection2");
    // A precise 2 ms interval; each timeout is one step of the "Copied!" fade run by
    // Timer1_Action.
    Timer1 = timer(this, "Timer1", 2);
    Timer1->setTimerType(Qt::PreciseTimer);
    CopiedLabel1 = label(content, "CopiedLabel1", QStringLiteral("Copied!"), QRect(20, 78, 52, 20), 10);
    CopiedLabel1->hide();
    // The fade state starts at 0, the opaque end, while the label itself stays hidden.
    setCopiedAlpha(0);
    BevelButtonEmail = actionButton(content, "BevelButtonEmail", QStringLiteral("Send Email"), QRect(20, 165, 178, 43),
                                    baseline_email_black_36dp());
    BevelButtonEmail->setToolTip(QStringLiteral("Send Email"));
    BevelButtonCopy = actionButton(content, "BevelButtonCopy", QStringLiteral("Copy"), QRect(400, 165, 178, 43),
                                   baseline_content_copy_black_36dp());
    // InstantPopup opens the menu on a press. Only the menu's triggered signal is connected, not
    // the button's clicked.
    BevelButtonCopy->setPopupMode(QToolButton::InstantPopup);
    createResultList(content);
    createStatusBar(content);
    // Fires once shortly after the window is made; hides the list, hidden anyway.
    Listbox1VisibleTimer = timer(this, "Listbox1VisibleTimer", 1000);
    Listbox1VisibleTimer->setSingleShot(true);
    Listbox1VisibleTimer->start();

    setFocusOrder();
    finishActionButtons();
}

QWidget *Window1::createContent()
{
    auto *content = new QWidget(this);
    content->setObjectName(QStringLiteral("Window1Content"));
    content->setFixedSize(602, 290);
    setCentralWidget(content);
    // The window keeps the size of its content and cannot be resized.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    return content;
}

void Window1::createResultList(QWidget *content)
{
    ListModel = new ResultListModel(this);
    Listbox1 = new ResultListView(content);
    Listbox1->setObjectName(QStringLiteral("Listbox1"));
    Listbox1->setGeometry(-512, -255, 479, 192);
    Listbox1->setModel(ListModel);
    Listbox1->setSelectionMode(QAbstractItemView::SingleSelection);
    Listbox1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Listbox1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Listbox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Listbox1->setDragEnabled(false);
    // The list drops down from the search field: a click picks a row but leaves
    // the keyboard in the field; keys move it into the list.
    Listbox1->setFocusPolicy(Qt::TabFocus);
    // The delegate receives a function that reads the search field, so it gets the field's text
    // whenever it calls that function, not the text at this moment.
    Listbox1->setItemDelegate(new ResultItemDelegate([this] { return SearchComboBox->text(); }, Listbox1));
    Listbox1->hide();
}

void Window1::createStatusBar(QWidget *content)
{
    GroupBox1 = new QGroupBox(content);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(0, 257, 602, 41);
    GroupBox1->setFlat(true);
    // Children of the status bar are placed in window coordinates less its origin.
    DataCacheLabel = label(GroupBox1, "DataCacheLabel", QStringLiteral("Last data cached: 12/29/20 4:35pm"),
                           QRect(299, 8, 283, 16), 12);
    DataCacheLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    RecordCountLabel = label(GroupBox1, "RecordCountLabel", QStringLiteral("Person Records: 0000"),
                             QRect(20, 8, 136, 16), 12);
    for (QLabel *grey : {DataCacheLabel, RecordCountLabel})
        setColor(grey, QPalette::WindowText, QColor(0x79, 0x79, 0x79));
    Line1 = new QFrame(GroupBox1);
    Line1->setObjectName(QStringLiteral("Line1"));
    Line1->setGeometry(0, 1, 602, 1);
    // A one-pixel frame with no frame shape that fills its background, so its grey Window color
    // draws the separator line.
    Line1->setFrameShape(QFrame::NoFrame);
    Line1->setAutoFillBackground(true);
    setColor(Line1, QPalette::Window, QColor(0xA9, 0xA9, 0xA9));
}

void Window1::setFocusOrder()
{
    // Keyboard focus order of the controls that take it: as they are seen, top
    // to bottom and left to right, the result list right under the field it
    // drops from (it takes the focus only while it shows rows).
    QWidget *order[] = {SearchComboBox,    Listbox1,       ClearBevelButton,  RecentsBevelButton1,
                        BevelButtonRecord, BevelButtonIAM, BevelButtonPortal, BevelButtonEmail,
                        BevelButtonImpersonate, BevelButtonCopy};
    // setTabOrder links each control to the next one. With ten entries this makes nine calls,
    // running from the search field to the Copy button.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void Window1::finishActionButtons()
{
    // Caption suffixes: the digit of the matching Action menu command.
    showRecordKind(QStringLiteral("Person Record"), ActionsByKind::RecordPicture::Person);
    BevelButtonIAM->setText(BevelButtonIAM->text() + CaptionSuffix(QStringLiteral("2")));
    BevelButtonPortal->setText(BevelButtonPortal->text() + CaptionSuffix(QStringLiteral("3")));
    BevelButtonEmail->setText(BevelButtonEmail->text() + CaptionSuffix(QStringLiteral("4")));
    BevelButtonImpersonate->setText(BevelButtonImpersonate->text() + CaptionSuffix(QStringLiteral("5")));

    // The Copy menu's three choices appear in this order; the triggered action goes to
    // BevelButtonCopy_MenuSelected.
    BevelButtonCopy->setMenu(textMenu(BevelButtonCopy, {QStringLiteral("Record PK"), QStringLiteral("Record URL"),
                                                        QStringLiteral("E-Mail")}));
}

void Window1::ConnectControls()
{
    // This must run after CreateControls: the Copy button's menu is read below, and it exists only
    // once finishActionButtons has given it one.
    connect(SearchComboBox, &QLineEdit::textChanged, this, Guard::slot([this] { SearchComboBox_TextChange(); }));
    connect(SegmentedButtonRole, &SegmentedControl::pressed, this,
            Guard::slot([this](int index) { SegmentedButtonRole_Pressed(index); }));
    connect(ClearBevelButton, &QToolButton::clicked, this, Guard::slot([this] { ClearBevelButton_Action(); }));
    connect(BevelButtonRecord, &QToolButton::clicked, this, Guard::slot([this] { ActionPersonRecord(); }));
    connect(BevelButtonIAM, &QToolButton::clicked, this, Guard::slot([this] { ActionAIMRecord(); }));
    // A click on the portal button itself runs the portal action with an empty suffix.
    connect(BevelButtonPortal, &QToolButton::clicked, this, Guard::slot([this] { ActionPortal(QString()); }));
    connect(BevelButtonEmail, &QToolButton::clicked, this, Guard::slot([this] { ActionEmail(); }));
    connect(BevelButtonImpersonate, &QToolButton::clicked, this, Guard::slot([this] { ActionImpersonate(); }));
    connect(BevelButtonCopy->menu(), &QMenu::triggered, this,
            Guard::slot([this](QAction *item) { BevelButtonCopy_MenuSelected(item); }));
    connect(Timer1, &QTimer::timeout, this, Guard::slot([this] { Timer1_Action(); }));

    // These filters send the widgets' events to eventFilter below. The list's viewport needs its
    // own filter because mouse presses over the rows arrive at the viewport, not at the view.
    SearchComboBox->installEventFilter(this);
    Listbox1->installEventFilter(this);
    Listbox1->viewport()->installEventFilter(this);
    SelectedPKLabel->installEventFilter(this);
    GroupBox1->installEventFilter(this);
    centralWidget()->installEventFilter(this);
    // An invalid current index, as when the rows are cleared, leaves the counter at its last row.
    connect(Listbox1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                // The keyboard counter follows the list's current row, however it moved.
                if (current.isValid())
                    m_searchListboxSelectedRow = current.row();
            });
    connect(Listbox1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            Guard::slot([this] { Listbox1_Change(); }));
    connect(Listbox1, &QAbstractItemView::doubleClicked, this, Guard::slot([this] { Listbox1_DoubleClick(); }));
    connect(Listbox1VisibleTimer, &QTimer::timeout, this, Guard::slot([this] { Listbox1VisibleTimer_Action(); }));
    // The count of a file just opened arrives after the window has shown.
    if (hasServices())
        connect(&services().personCount(), &PersonCount::counted, this,
                Guard::slot([this](qint64 count) { ShowRecordCount(count); }));
}

// Dispatches on event type and watched object to the handlers, each of which returns whether it
// consumed the event. Whatever is not consumed goes on to QMainWindow's filter. The consumed flag
// is captured by reference, so it holds what the handlers set inside Guard::run.
bool Window1::eventFilter(QObject *watched, QEvent *event)
{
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
                // A press on the viewport always goes to Listbox1_MouseDown first. A left press on
                // a row then also goes to Listbox1_CellClick, which is called ahead of the || and
                // so runs even when MouseDown has already consumed the event.
                consumed = Listbox1_MouseDown();
                const QModelIndex index = Listbox1->indexAt(mouse->position().toPoint());
                if (mouse->button() == Qt::LeftButton && index.isValid())
                    consumed = Listbox1_CellClick(index.row()) || consumed;
            } else if (watched == SelectedPKLabel) {
                consumed = SelectedPKLabel_MouseDown();
            } else if (watched == GroupBox1 && mouse->button() == Qt::LeftButton) {
                consumed = GroupBox1_MouseDown(mouse->position().toPoint());
            } else if (watched == centralWidget()) {
                consumed = Event_MouseDown();
            }
            break;
        }
        case QEvent::MouseMove:
            if (watched == GroupBox1 && m_dragging)
                GroupBox1_MouseDrag(static_cast<QMouseEvent *>(event)->position().toPoint());
            break;
        case QEvent::MouseButtonRelease:
            // A release on the key label is always consumed. Releases on the status bar and on the
            // content are handled but still passed on.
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
