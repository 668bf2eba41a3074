/*
 * Builds the controls of the preferences window's selection, portals, domain and alumni tabs,
 * wires them to their handlers, and moves each value between its control and the settings store.
 * The Create methods place each control on the tab page that pageOf takes from TabPanel1, with a
 * geometry passed through pageRect. ConnectControls has to run after every Create method, the
 * quick-links one included, because it connects to the widgets those methods store. The _Open
 * methods load a control from the stored settings. The _Change, _TextChange and _Action handlers
 * write user edits back or change the portal list.
 */
#include "PrefWindow.h"

#include "core/errors/Guard.h"
#include "core/settings/PrefLists.h"
#include "core/settings/SettingKeys.h"
#include "core/settings/Preferences.h"
#include "ui/shell/WindowServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>

// The preferences window: the sync selection pages, the alumni choice, the
// portal suffixes and the appended domains.

namespace {

// Layout of one checkbox in a group: its caption, its top edge, and its width; boxGroup sets the
// left edge to 40 and the height to 20.
struct BoxDesign
{
    const char *caption;
    int top;
    int width;
};

// Makes one checkbox per design, in the order given, as children of page. Each box in a group
// shares one object name, so the "index" property is what tells them apart.
QList<QCheckBox *> boxGroup(const PrefWindow *window, QWidget *page, const char *name,
                            std::initializer_list<BoxDesign> boxes)
{
    QList<QCheckBox *> group;
    for (const BoxDesign &design : boxes) {
        auto *box = new QCheckBox(QString::fromUtf8(design.caption), page);
        box->setObjectName(QLatin1String(name));
        // The count is read before the append, so indexes start at 0: in the faculty/staff group
        // "Coach" gets 0 and "Staff" gets 1.
        box->setProperty("index", int(group.size()));
        box->setGeometry(window->pageRect(QRect(40, design.top, design.width, 20)));
        group.append(box);
    }
    return group;
}

// Makes a label as a child of page, with its object name and geometry set.
QLabel *label(const PrefWindow *window, QWidget *page, const char *name, const QString &text, const QRect &rect)
{
    auto *label = new QLabel(text, page);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(window->pageRect(rect));
    return label;
}

// Makes an empty line edit as a child of page, with its object name and geometry set.
QLineEdit *field(const PrefWindow *window, QWidget *page, const char *name, const QRect &rect)
{
    auto *field = new QLineEdit(page);
    field->setObjectName(QLatin1String(name));
    field->setGeometry(window->pageRect(rect));
    return field;
}

// Makes a push button as a child of page, with its object name and geometry set.
QPushButton *button(const PrefWindow *window, QWidget *page, const char *name, const QString &caption,
                    const QRect &rect)
{
    auto *button = new QPushButton(caption, page);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(window->pageRect(rect));
    // Keeps the button from becoming the default button when it takes focus.
    button->setAutoDefault(false);
    return button;
}

// The page widget at the given tab index, or null when the panel has no tab there.
QWidget *pageOf(QTabWidget *panel, int tab)
{
    return panel->widget(tab);
}

} // namespace

// Creates the three checkbox groups. Boxes in a group sit about 20 apart: Coach at 38, Staff at
// 58, and so on. The wider boxes hold the longer captions.
void PrefWindow::CreateSelectionPages()
{
    CheckBox1 = boxGroup(this, pageOf(TabPanel1, FacultyStaffTab), "CheckBox1",
                         {{"Coach", 38, 100},
                          {"Staff", 58, 100},
                          {"Faculty", 78, 100},
                          {"Substitute Staff", 98, 172},
                          {"Substitute Teacher", 118, 172},
                          {"Staff/Faculty - Future", 138, 172},
                          {"Staff - Ancillary", 158, 172},
                          {"Staff - Other", 178, 172}});
    StudentOptionCheckBox =
        boxGroup(this, pageOf(TabPanel1, StudentsTab), "StudentOptionCheckBox",
                 {{"For current students, current program students and former program students", 38, 547},
                  {"For future students and future program students", 59, 547},
                  {"For current students only (no program students)", 79, 547}});
    ParentOptionCheckBox = boxGroup(this, pageOf(TabPanel1, ParentsTab), "ParentOptionCheckBox",
                                    {{"All Parents", 38, 100},
                                     {"Current Parents", 58, 225},
                                     {"Parents of Future Students", 78, 225},
                                     {"Parents of Applicants", 98, 225}});
}

// The portals tab holds a single-selection list of suffixes, a field for a new suffix, and "+" and
// "-" buttons wired up by ConnectControls.
void PrefWindow::CreatePortalsPage()
{
    QWidget *page = pageOf(TabPanel1, PortalsTab);
    PortalListbox = new QListWidget(page);
    PortalListbox->setObjectName(QStringLiteral("PortalListbox"));
    PortalListbox->setGeometry(pageRect(QRect(40, 39, 300, 200)));
    PortalListbox->setSelectionMode(QAbstractItemView::SingleSelection);
    PortalListbox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    PortalListbox->setTextElideMode(Qt::ElideRight);
    PortalTextField = field(this, page, "PortalTextField", QRect(40, 250, 226, 22));
    PushButton2 = button(this, page, "PushButton2", QStringLiteral("+"), QRect(278, 251, 25, 20));
    PushButton3 = button(this, page, "PushButton3", QStringLiteral("-"), QRect(315, 250, 25, 21));
    PushButton2->setToolTip(QStringLiteral("Add the suffix"));
    PushButton3->setToolTip(QStringLiteral("Remove the selected suffix"));
}

// Each of the three people tabs gets the same caption and its own append-domain field. Each
// label's buddy is set to the field beside it.
void PrefWindow::CreateDomainFields()
{
    const QString caption = QStringLiteral("Append domain (For impersonation):");
    Label2 = label(this, pageOf(TabPanel1, FacultyStaffTab), "Label2", caption, QRect(40, 210, 225, 20));
    AppendDomainFacStaffTextField =
        field(this, pageOf(TabPanel1, FacultyStaffTab), "AppendDomainFacStaffTextField", QRect(277, 210, 225, 22));
    Label3 = label(this, pageOf(TabPanel1, StudentsTab), "Label3", caption, QRect(40, 111, 225, 20));
    AppendDomainStuTextField =
        field(this, pageOf(TabPanel1, StudentsTab), "AppendDomainStuTextField", QRect(277, 111, 225, 22));
    Label4 = label(this, pageOf(TabPanel1, ParentsTab), "Label4", caption, QRect(40, 130, 225, 20));
    AppendDomainParentsTextField =
        field(this, pageOf(TabPanel1, ParentsTab), "AppendDomainParentsTextField", QRect(277, 129, 225, 22));
    Label2->setBuddy(AppendDomainFacStaffTextField);
    Label3->setBuddy(AppendDomainStuTextField);
    Label4->setBuddy(AppendDomainParentsTextField);
}

// The combo box gets its items only when AlumniPopupMenu_Open runs, not here.
void PrefWindow::CreateAlumniControls()
{
    QWidget *page = pageOf(TabPanel1, AlumniTab);
    AlumniPopupMenu = new QComboBox(page);
    AlumniPopupMenu->setObjectName(QStringLiteral("AlumniPopupMenu"));
    AlumniPopupMenu->setGeometry(pageRect(QRect(40, 54, 279, 20)));
    Label1 = label(this, page, "Label1", QStringLiteral("Only include graduation year:"), QRect(40, 86, 189, 20));
    AlumniTextField = field(this, page, "AlumniTextField", QRect(226, 86, 93, 22));
    // Four digit places.
    AlumniTextField->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), AlumniTextField));
    AlumniTextField->setMaxLength(4);
    Label1->setBuddy(AlumniTextField);
}

void PrefWindow::ConnectControls()
{
    // PushButton1 is created outside this file and must exist before this call.
    connect(PushButton1, &QPushButton::clicked, this, Guard::slot([this] { PushButton1_Action(); }));
    connect(PushButton2, &QPushButton::clicked, this, Guard::slot([this] { PushButton2_Action(); }));
    connect(PushButton3, &QPushButton::clicked, this, Guard::slot([this] { PushButton3_Action(); }));
    connect(AlumniPopupMenu, &QComboBox::currentIndexChanged, this,
            Guard::slot([this] { AlumniPopupMenu_Change(); }));
    connect(AlumniTextField, &QLineEdit::textChanged, this, Guard::slot([this] { AlumniTextField_TextChange(); }));
    connect(AppendDomainFacStaffTextField, &QLineEdit::textChanged, this,
            Guard::slot([this] { AppendDomainFacStaffTextField_TextChange(); }));
    connect(AppendDomainStuTextField, &QLineEdit::textChanged, this,
            Guard::slot([this] { AppendDomainStuTextField_TextChange(); }));
    connect(AppendDomainParentsTextField, &QLineEdit::textChanged, this,
            Guard::slot([this] { AppendDomainParentsTextField_TextChange(); }));
    // LinksListbox and PushButton4 come from CreateQuickLinksPage, so that method must run first.
    connect(LinksListbox, &QListWidget::itemDoubleClicked, this, Guard::slot([this] { LinksListbox_DoubleClick(); }));
    connect(PushButton4, &QPushButton::clicked, this, Guard::slot([this] { PushButton4_Action(); }));
}

// ---------------------------------------------------------------------------
// Alumni

void PrefWindow::AlumniPopupMenu_Open()
{
    // Keeps currentIndexChanged from firing while the items are added and the row is set, so
    // AlumniPopupMenu_Change does not write the loaded value straight back.
    const QSignalBlocker blocker(AlumniPopupMenu);
    AlumniPopupMenu->addItems({QStringLiteral("Do not sync Alumni"), QStringLiteral("Sync Alumni"),
                               QStringLiteral("Sync Former Students"),
                               QStringLiteral("Sync Alumni and Former Students")});
    // A value the window never writes selects no row.
    const int row = PrefLists::AlumniRow(services().settings().GetPref(SettingKeys::AlumniOptions));
    // A row at or past the item count, such as 7 against 4 items, leaves nothing selected.
    AlumniPopupMenu->setCurrentIndex(row < AlumniPopupMenu->count() ? row : -1);
}

// Stores the selected row number as the alumni option. For example, "Sync Former Students" is
// stored as "2".
void PrefWindow::AlumniPopupMenu_Change()
{
    const int row = AlumniPopupMenu->currentIndex();
    // No row is selected (index -1), so there is nothing to store.
    if (row < 0)
        return;
    services().settings().SetPref(SettingKeys::AlumniOptions, QString::number(row));
    // The graduation-year field is usable for every choice except "Do not sync Alumni" (row 0).
    AlumniTextField->setEnabled(row > 0);
}

// Relies on AlumniPopupMenu_Open having run first. Before that the combo box has no current row,
// so the field stays disabled.
void PrefWindow::AlumniTextField_Open()
{
    // Once the controls are connected, setting the text fires textChanged, which stores the same
    // value again.
    AlumniTextField->setText(services().settings().GetPref(SettingKeys::AlumniGradYear));
    AlumniTextField->setEnabled(AlumniPopupMenu->currentIndex() > 0);
}

void PrefWindow::AlumniTextField_TextChange()
{
    // Stores the text on every edit. The validator limits it to at most four digits, and it can be
    // empty.
    services().settings().SetPref(SettingKeys::AlumniGradYear, AlumniTextField->text());
}

// ---------------------------------------------------------------------------
// Portal suffixes

void PrefWindow::PushButton2_Action()
{
    // An empty field adds nothing.
    const QString suffix = PortalTextField->text();
    if (suffix.isEmpty())
        return;
    PortalListbox->addItem(suffix);
    PortalTextField->clear();
}

void PrefWindow::PushButton3_Action()
{
    const int row = PortalListbox->currentRow();
    // A current row can exist without being selected. Only a row that is both current and selected
    // is removed.
    if (PortalListbox->count() == 0 || row < 0 || !PortalListbox->item(row)->isSelected())
        return;
    // takeItem hands the item back without deleting it, so it is deleted here.
    delete PortalListbox->takeItem(row);
}

// ---------------------------------------------------------------------------
// Domains

void PrefWindow::AppendDomainFacStaffTextField_Open()
{
    // Setting the text fires the change handler, which stores it back through DomainToStore.
    AppendDomainFacStaffTextField->setText(services().settings().GetPref(SettingKeys::AppendDomainUsernameFacStaff));
}

void PrefWindow::AppendDomainFacStaffTextField_TextChange()
{
    // What is stored is PrefLists::DomainToStore of the typed text, not the raw text.
    services().settings().SetPref(SettingKeys::AppendDomainUsernameFacStaff,
                             PrefLists::DomainToStore(AppendDomainFacStaffTextField->text()));
}

void PrefWindow::AppendDomainStuTextField_Open()
{
    // Loads the students' domain.
    AppendDomainStuTextField->setText(services().settings().GetPref(SettingKeys::AppendDomainUsernameStudents));
}

void PrefWindow::AppendDomainStuTextField_TextChange()
{
    // Stored through DomainToStore, as for faculty/staff.
    services().settings().SetPref(SettingKeys::AppendDomainUsernameStudents,
                             PrefLists::DomainToStore(AppendDomainStuTextField->text()));
}

void PrefWindow::AppendDomainParentsTextField_Open()
{
    // Loads the parents' domain.
    AppendDomainParentsTextField->setText(services().settings().GetPref(SettingKeys::AppendDomainUsernameParents));
}

void PrefWindow::AppendDomainParentsTextField_TextChange()
{
    // Stored through DomainToStore, as for faculty/staff.
    services().settings().SetPref(SettingKeys::AppendDomainUsernameParents,
                             PrefLists::DomainToStore(AppendDomainParentsTextField->text()));
}
