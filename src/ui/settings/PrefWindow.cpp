#include "PrefWindow.h"

#include "GeneralPrefsContainerControl.h"

#include "core/errors/Guard.h"
#include "core/settings/PrefLists.h"
#include "core/settings/SettingKeys.h"
#include "ui/desktop/Dialogs.h"
#include "ui/menus/MainMenuBar.h"
#include "ui/desktop/MainScreen.h"
#include "ui/shell/Navigator.h"
#include "ui/shell/WindowServices.h"
#include "ui/sync/APIContainerControl.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLayout>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>

// The preferences window: the window, its tabs, loading, the close rule and
// saving. The page controls are made in PrefWindowPages.cpp, the quick links in
// PrefWindowQuickLinks.cpp.

QPointer<PrefWindow> PrefWindow::s_instance;

namespace {

constexpr int ContentWidth = 677;
constexpr int ContentHeight = 394;
// Where the embedded panels sit inside their tabs.
constexpr QPoint PanelPosition(20, 21);

} // namespace

PrefWindow *PrefWindow::instance(std::shared_ptr<WindowServices> services)
{
    if (!s_instance)
        s_instance = new PrefWindow(std::move(services));
    return s_instance;
}

bool PrefWindow::exists()
{
    return !s_instance.isNull();
}

PrefWindow::PrefWindow(std::shared_ptr<WindowServices> handed)
    : QMainWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , HandedServices(std::move(handed))
{
    setObjectName(QStringLiteral("PrefWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The shared menu bar comes first, so the window's size includes it.
    MainMenuBar::instance()->attach(this);
    setWindowTitle(QStringLiteral("Preferences"));
    AddMenuHandlers();

    CreateControls();
    TabPanel1_Open();
    Event_Open();
    ConnectControls();
}

void PrefWindow::CreateControls()
{
    auto *content = new QWidget(this);
    content->setObjectName(QStringLiteral("PrefWindowContent"));
    content->setFixedSize(ContentWidth, ContentHeight);
    setCentralWidget(content);
    // The window keeps the size of its content and cannot be resized.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    TabPanel1 = new QTabWidget(content);
    TabPanel1->setObjectName(QStringLiteral("TabPanel1"));
    TabPanel1->setGeometry(20, 0, 637, 342);
    TabPanel1->setDocumentMode(false);
    TabPanel1->setUsesScrollButtons(false);
    const QStringList titles = {QStringLiteral("API"),       QStringLiteral("General"),
                                QStringLiteral("Faculty / Staff"), QStringLiteral("Students"),
                                QStringLiteral("Parents"),   QStringLiteral("Alumni"),
                                QStringLiteral("Portals"),   QStringLiteral("QuickLinks")};
    const QStringList names = {QStringLiteral("ApiTab"),     QStringLiteral("GeneralTab"),
                               QStringLiteral("FacultyStaffTab"), QStringLiteral("StudentsTab"),
                               QStringLiteral("ParentsTab"), QStringLiteral("AlumniTab"),
                               QStringLiteral("PortalsTab"), QStringLiteral("QuickLinksTab")};
    for (int i = 0; i < titles.size(); ++i)
        m_pages.append(addPage(names.at(i), titles.at(i)));
    TabPanel1->setCurrentIndex(ApiTab);
    QuickLinksPage = m_pages.at(QuickLinksTab);

    CreateSelectionPages();
    CreatePortalsPage();
    CreateQuickLinksPage();
    CreateDomainFields();
    CreateAlumniControls();

    PushButton1 = new QPushButton(QStringLiteral("OK"), content);
    PushButton1->setObjectName(QStringLiteral("PushButton1"));
    PushButton1->setGeometry(298, 354, 80, 20);
    PushButton1->setDefault(true);
    // Return presses "OK" wherever the focus is.
    for (const QKeySequence &key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto *shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, PushButton1, &QPushButton::click);
    }
}

QWidget *PrefWindow::addPage(const QString &name, const QString &title)
{
    auto *page = new QWidget;
    page->setObjectName(name);
    TabPanel1->addTab(page, title);
    return page;
}

QRect PrefWindow::pageRect(const QRect &windowRect) const
{
    // The page area starts below the tab bar, inside the panel's frame.
    const QPoint origin(TabPanel1->x() + 1, TabPanel1->y() + TabPanel1->tabBar()->sizeHint().height() + 1);
    return windowRect.translated(-origin);
}

void PrefWindow::embed(QWidget *panel, int tab)
{
    panel->setParent(m_pages.at(tab));
    const int pageHeight = TabPanel1->height() - TabPanel1->tabBar()->sizeHint().height() - 2;
    // A panel taller than the room below (20, 21) moves up, keeping a margin
    // above the tab's bottom edge.
    constexpr int BottomMargin = 6;
    panel->move(PanelPosition.x(), qBound(0, PanelPosition.y(), pageHeight - panel->height() - BottomMargin));
}

void PrefWindow::TabPanel1_Open()
{
    APIContainerControl1 = new APIContainerControl(nullptr, handedServices());
    embed(APIContainerControl1, ApiTab);
    GeneralPrefs = new GeneralPrefsContainerControl(nullptr, handedServices());
    embed(GeneralPrefs, GeneralTab);

    // The quick links never show; the page stays, hidden, for code to reach.
    TabPanel1->removeTab(TabPanel1->count() - 1);
    QuickLinksPage->setParent(centralWidget());
    QuickLinksPage->hide();
}

void PrefWindow::Event_Open()
{
    LoadCheckBoxes(CheckBox1, SettingKeys::FacStaffApiRoles);
    LoadCheckBoxes(StudentOptionCheckBox, SettingKeys::StudentOptions);
    LoadCheckBoxes(ParentOptionCheckBox, SettingKeys::ParentOptions);
    PortalListbox->addItems(PrefLists::SuffixesFromStored(services().settings().GetPref(SettingKeys::PortalSuffixes)));
    AlumniPopupMenu_Open();
    AlumniTextField_Open();
    AppendDomainFacStaffTextField_Open();
    AppendDomainStuTextField_Open();
    AppendDomainParentsTextField_Open();
    PopulateLinksListBox();
    APIContainerControl1->Event_Open();
}

void PrefWindow::LoadCheckBoxes(const QList<QCheckBox *> &group, SettingKey key)
{
    const QList<bool> checked = PrefLists::CheckedFromStored(services().settings().GetPref(key), int(group.size()));
    for (int i = 0; i < group.size(); ++i)
        group.at(i)->setChecked(checked.at(i));
}

void PrefWindow::SaveCheckBoxes(const QList<QCheckBox *> &group, SettingKey key)
{
    QList<bool> checked;
    for (const QCheckBox *box : group)
        checked.append(box->isChecked());
    services().settings().SetPref(key, PrefLists::JoinChecked(checked));
}

void PrefWindow::SavePrefs()
{
    SaveCheckBoxes(CheckBox1, SettingKeys::FacStaffApiRoles);
    SaveCheckBoxes(StudentOptionCheckBox, SettingKeys::StudentOptions);
    SaveCheckBoxes(ParentOptionCheckBox, SettingKeys::ParentOptions);
    SavePortalSuffixes();
}

void PrefWindow::SavePortalSuffixes()
{
    QStringList suffixes;
    for (int row = 0; row < PortalListbox->count(); ++row)
        suffixes.append(PortalListbox->item(row)->text());
    // The search window shows the new suffixes at once, without being reopened.
    services().navigator().PortalSuffixesSaved(suffixes);
    services().settings().SetPref(SettingKeys::PortalSuffixes, PrefLists::JoinSuffixes(suffixes));
}

bool PrefWindow::Event_CancelClose()
{
    // The sync runs inside the API panel's button event; the panel must outlive it.
    if (APIContainerControl::SyncRunning())
        return true;
    for (const QCheckBox *box : CheckBox1) {
        if (box->isChecked())
            return false;
    }
    TabPanel1->setCurrentIndex(FacultyStaffTab);
    Dialogs::current().message(QStringLiteral("You must have atleast one Faculty / Staff role selected."));
    CheckBox1.first()->setFocus();
    return true;
}

void PrefWindow::Event_Close()
{
    SavePrefs();
}

void PrefWindow::closeEvent(QCloseEvent *event)
{
    // Refused unless the close rule allows it, also when a handler fails.
    event->ignore();
    bool allowed = false;
    Guard::run([&] { allowed = !Event_CancelClose(); });
    if (!allowed)
        return;
    event->accept();
    Guard::run([this] { Event_Close(); });
    // The embedded panel closes with the window.
    Guard::run([this] { APIContainerControl1->Event_Close(); });
    // A closed window is deleted once the event loop turns; the next request
    // opens a new one.
    if (s_instance == this)
        s_instance.clear();
}

void PrefWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Guard::run([this] { APIContainerControl1->Event_Activate(); });
}

void PrefWindow::PushButton1_Action()
{
    SavePrefs();
    close();
}

void PrefWindow::Show()
{
    // A new window opens centred for its final size; an open one stays where
    // the user put it.
    if (!isVisible())
        MainScreen::Centre(this);
    show();
    raise();
    activateWindow();
}

void PrefWindow::AddMenuHandlers()
{
    MainMenuBar::instance()->AddMenuHandler(this, QStringLiteral("FileCloseWindow"),
                                            [this] { return _FileCloseWindow_Action(); });
}

bool PrefWindow::_FileCloseWindow_Action()
{
    close();
    return true;
}
