#include "Window1.h"

#include "ActionsByKind.h"
#include "DirectorySearch.h"
#include "ResultItemDelegate.h"
#include "ResultListModel.h"
#include "SegmentedControl.h"

#include "app/App.h"
#include "app/Database.h"
#include "app/Guard.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QScopeGuard>
#include <QTimer>
#include <QToolButton>

QPointer<Window1> Window1::s_instance;

namespace {

QToolButton *actionButton(QWidget *parent, const char *name, const QString &caption, const QRect &geometry)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(caption);
    button->setGeometry(geometry);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setEnabled(false);
    return button;
}

QToolButton *smallButton(QWidget *parent, const char *name, const QRect &geometry)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

// Picture of the Record button for a kind of record.
QIcon recordPicture(ActionsByKind::RecordPicture picture)
{
    Q_UNUSED(picture);
    return QIcon();
}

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

} // namespace

Window1 *Window1::instance()
{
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
    return QStringLiteral("  ") + App::GetMenuModifierSymbol() + digit;
}

Window1::Window1()
    : QMainWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("Window1"));
    setWindowTitle(QStringLiteral("Tessorin"));
    CreateControls();
}

Window1::~Window1() = default;

void Window1::CreateControls()
{
    auto *content = new QWidget(this);
    content->setObjectName(QStringLiteral("Window1Content"));
    content->setFixedSize(602, 290);
    setCentralWidget(content);
    // The window keeps the size of its content and cannot be resized.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    BevelButtonImpersonate = actionButton(content, "BevelButtonImpersonate", QStringLiteral("Impersonate"),
                                          QRect(210, 165, 178, 43));
    SelectedPKLabel = label(content, "SelectedPKLabel", QString(), QRect(20, 78, 100, 20), 10);
    BevelButtonPortal = actionButton(content, "BevelButtonPortal", QStringLiteral("Portal Login"),
                                     QRect(400, 110, 178, 43));
    BevelButtonPortal->setToolTip(QStringLiteral("Portal Login"));
    BevelButtonIAM = actionButton(content, "BevelButtonIAM", QStringLiteral("IAM Record"), QRect(210, 110, 178, 43));
    BevelButtonRecord = actionButton(content, "BevelButtonRecord", QStringLiteral("Person Record"),
                                     QRect(20, 110, 178, 43));
    BevelButtonRecord->setToolTip(QStringLiteral("Person Record"));

    URLConnection1 = new QNetworkAccessManager(this);
    URLConnection1->setObjectName(QStringLiteral("URLConnection1"));

    SearchComboBox = new QLineEdit(content);
    SearchComboBox->setObjectName(QStringLiteral("SearchComboBox"));
    SearchComboBox->setGeometry(16, 56, 493, 22);
    SearchComboBox->setPlaceholderText(QStringLiteral("Search"));
    SearchComboBox->setClearButtonEnabled(false);
    {
        QPalette palette = SearchComboBox->palette();
        palette.setColor(QPalette::Base, Qt::white);
        palette.setColor(QPalette::Text, Qt::black);
        SearchComboBox->setPalette(palette);
    }

    SegmentedButtonRole = new SegmentedControl(content);
    SegmentedButtonRole->setObjectName(QStringLiteral("SegmentedButtonRole"));
    SegmentedButtonRole->setGeometry(20, 19, 545, 25);
    for (const char *title : {"All", "Fac/Staff", "Students", "Parents", "Alumni", "Courses", "Classes"})
        SegmentedButtonRole->addSegment(QString::fromLatin1(title), 77);
    SegmentedButtonRole->sizeSegmentsToFit();

    RecentsBevelButton1 = smallButton(content, "RecentsBevelButton1", QRect(554, 56, 24, 22));
    RecentsBevelButton1->setEnabled(false);
    ClearBevelButton = smallButton(content, "ClearBevelButton", QRect(521, 56, 24, 22));

    URLConnection2 = new QNetworkAccessManager(this);
    URLConnection2->setObjectName(QStringLiteral("URLConnection2"));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(2);

    CopiedLabel1 = label(content, "CopiedLabel1", QStringLiteral("Copied!"), QRect(20, 78, 52, 20), 10);
    CopiedLabel1->hide();

    BevelButtonEmail = actionButton(content, "BevelButtonEmail", QStringLiteral("Send Email"), QRect(20, 165, 178, 43));
    BevelButtonEmail->setToolTip(QStringLiteral("Send Email"));
    BevelButtonCopy = actionButton(content, "BevelButtonCopy", QStringLiteral("Copy"), QRect(400, 165, 178, 43));
    BevelButtonCopy->setPopupMode(QToolButton::InstantPopup);

    ListModel = new ResultListModel(this);
    Listbox1 = new QListView(content);
    Listbox1->setObjectName(QStringLiteral("Listbox1"));
    Listbox1->setGeometry(-512, -255, 479, 192);
    Listbox1->setModel(ListModel);
    Listbox1->setUniformItemSizes(true);
    Listbox1->setSelectionMode(QAbstractItemView::SingleSelection);
    Listbox1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Listbox1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Listbox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Listbox1->setDragEnabled(false);
    Listbox1->setItemDelegate(new ResultItemDelegate([this] { return SearchComboBox->text(); }, Listbox1));
    Listbox1->hide();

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
    for (QLabel *grey : {DataCacheLabel, RecordCountLabel}) {
        QPalette palette = grey->palette();
        palette.setColor(QPalette::WindowText, QColor(0x79, 0x79, 0x79));
        grey->setPalette(palette);
    }
    Line1 = new QFrame(GroupBox1);
    Line1->setObjectName(QStringLiteral("Line1"));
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
    Listbox1VisibleTimer->setSingleShot(true);
    Listbox1VisibleTimer->setInterval(1000);
    Listbox1VisibleTimer->start();

    // Keyboard focus order of the controls that take it.
    QWidget *order[] = {SearchComboBox,    Listbox1,         RecentsBevelButton1, BevelButtonRecord,
                        BevelButtonIAM,    BevelButtonPortal, ClearBevelButton,    BevelButtonEmail,
                        BevelButtonCopy,   BevelButtonImpersonate};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // Caption suffixes: the digit of the matching Action menu command.
    BevelButtonRecord->setText(BevelButtonRecord->text() + CaptionSuffix(QStringLiteral("1")));
    BevelButtonIAM->setText(BevelButtonIAM->text() + CaptionSuffix(QStringLiteral("2")));
    BevelButtonPortal->setText(BevelButtonPortal->text() + CaptionSuffix(QStringLiteral("3")));
    BevelButtonEmail->setText(BevelButtonEmail->text() + CaptionSuffix(QStringLiteral("4")));
    BevelButtonImpersonate->setText(BevelButtonImpersonate->text() + CaptionSuffix(QStringLiteral("5")));

    auto *copyMenu = new QMenu(BevelButtonCopy);
    for (const char *item : {"Record PK", "Record URL", "E-Mail"})
        copyMenu->addAction(QString::fromLatin1(item));
    BevelButtonCopy->setMenu(copyMenu);

    connect(SearchComboBox, &QLineEdit::textChanged, this, Guard::slot([this] { SearchComboBox_TextChange(); }));
    connect(SegmentedButtonRole, &SegmentedControl::pressed, this,
            [this](int index) { Guard::run([this, index] { SegmentedButtonRole_Pressed(index); }); });
    connect(ClearBevelButton, &QToolButton::clicked, this, Guard::slot([this] { ClearBevelButton_Action(); }));

    SearchComboBox->installEventFilter(this);
    Listbox1->installEventFilter(this);
    Listbox1->viewport()->installEventFilter(this);
    connect(Listbox1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                // The keyboard counter follows the list's current row, however it moved.
                if (current.isValid())
                    SearchListboxSelectedRow = current.row();
            });
    connect(Listbox1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            Guard::slot([this] { Listbox1_Change(); }));
    connect(Listbox1, &QListView::doubleClicked, this, Guard::slot([this] { Listbox1_DoubleClick(); }));
    connect(Listbox1VisibleTimer, &QTimer::timeout, this, Guard::slot([this] { Listbox1VisibleTimer_Action(); }));
}

bool Window1::eventFilter(QObject *watched, QEvent *event)
{
    bool consumed = false;
    Guard::run([&] {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (watched == SearchComboBox)
                consumed = SearchComboBox_KeyDown(key);
            else if (watched == Listbox1)
                consumed = Listbox1_KeyDown(key);
        } else if (event->type() == QEvent::MouseButtonPress && watched == Listbox1->viewport()) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            consumed = Listbox1_MouseDown();
            const QModelIndex index = Listbox1->indexAt(mouse->position().toPoint());
            if (mouse->button() == Qt::LeftButton && index.isValid())
                consumed = Listbox1_CellClick(index.row()) || consumed;
        }
    });
    return consumed || QMainWindow::eventFilter(watched, event);
}

DirectorySearch &Window1::search()
{
    App *app = App::instance();
    Database *db = app->DB.get();
    if (!m_search || m_search->database() != db)
        m_search = std::make_unique<DirectorySearch>(db, app);
    return *m_search;
}

void Window1::SearchComboBox_TextChange()
{
    const qsizetype length = SearchComboBox->text().size();
    if (length > 0 && !SearchComboBoxTextChangedByCode)
        SearchChanged();
    else if (length == 0)
        ClearSearch();
    if (SearchComboBoxTextChangedByCode)
        SearchComboBoxTextChangedByCode = false;
}

void Window1::SearchChanged()
{
    SelectedPK.clear();
    SelectedPKLabel->setText(QString());

    QList<ResultRow> rows;
    // Whatever happens, the list ends up showing what the search found so far.
    const auto fill = qScopeGuard([this, &rows] { ListModel->setRows(std::move(rows)); });
    Listbox1->move(20, 78);
    Listbox1->show();
    Listbox1->raise();
    rows = search().Search(SearchComboBox->text(), SegmentedButtonRole->selectedIndex());
}

void Window1::SegmentedButtonRole_Pressed(int)
{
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
    SearchComboBox->setText(QString());
    SearchComboBox->setFocus();
    SelectedPK.clear();
    SelectedPKLabel->setText(QString());
    Listbox1->hide();
    BevelButtonRecord->setText(QStringLiteral("Person Record"));
    BevelButtonRecord->setText(BevelButtonRecord->text() + CaptionSuffix(QStringLiteral("1")));
    BevelButtonRecord->setIcon(recordPicture(ActionsByKind::RecordPicture::Person));
    for (QToolButton *button : {BevelButtonRecord, BevelButtonCopy, BevelButtonPortal, BevelButtonIAM, BevelButtonEmail})
        button->setEnabled(false);
}

qint64 Window1::GetCachedRecordCount()
{
    App *app = App::instance();
    return DirectorySearch::CachedPersonCount(app->DB.get(), app);
}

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

bool Window1::SelectedRoleIsPerson() const
{
    return ActionsByKind::IsPersonKind(SelectedRole);
}

void Window1::EnableActions()
{
    const std::optional<ActionsByKind::Settings> settings = ActionsByKind::For(SelectedPK, SelectedRole);
    if (!settings) {
        App::instance()->HandleError(QStringLiteral("No Role Match"), SelectedPK, QStringLiteral("Window1.EnableActions"),
                                     nullptr);
        return;
    }
    BevelButtonRecord->setText(settings->recordCaption);
    BevelButtonRecord->setText(BevelButtonRecord->text() + CaptionSuffix(QStringLiteral("1")));
    BevelButtonRecord->setIcon(recordPicture(settings->recordPicture));
    BevelButtonRecord->setEnabled(settings->record);
    BevelButtonCopy->setEnabled(settings->copy);
    BevelButtonIAM->setEnabled(settings->iam);
    BevelButtonPortal->setEnabled(settings->portal);
    BevelButtonEmail->setEnabled(settings->email);
    BevelButtonImpersonate->setEnabled(settings->impersonate);
}

void Window1::Event_EnableMenuItems()
{
}

void Window1::AddSelectedToRecentsMenu()
{
    const QString text = SearchComboBox->text();
    recentItemsText.append(text);
    auto *menu = new QMenu(RecentsBevelButton1);
    for (const QString &recent : std::as_const(recentItemsText)) {
        // "&" in a name is shown as it is, not taken for a keyboard mark.
        QAction *item = menu->addAction(QString(recent).replace(QLatin1Char('&'), QLatin1String("&&")));
        item->setData(recent);
    }
    connect(menu, &QMenu::triggered, this,
            [this](QAction *item) { Guard::run([this, item] { RecentsBevelButton1_MenuSelected(item); }); });
    if (QMenu *previous = RecentsBevelButton1->menu())
        previous->deleteLater();
    RecentsBevelButton1->setMenu(menu);
    RecentsBevelButton1->setPopupMode(QToolButton::MenuButtonPopup);
    RecentsBevelButton1->setEnabled(true);
    recentItemsPK.insert(text, SelectedPK);
    recentItemsRole.insert(text, SelectedRole);
}

void Window1::RecentsBevelButton1_MenuSelected(QAction *item)
{
    const QString text = item->data().toString();
    SearchComboBox->setText(text);
    SelectedPK = recentItemsPK.value(text);
    SelectedPKLabel->setText(QStringLiteral("Record ID: ") + SelectedPK);
    SelectedRole = recentItemsRole.value(text);
    Listbox1->hide();
    EnableActions();
}

void Window1::ActionPersonRecord()
{
}

void Window1::closeEvent(QCloseEvent *event)
{
    event->accept();
    if (App *app = App::instance())
        app->Quit(0);
}
