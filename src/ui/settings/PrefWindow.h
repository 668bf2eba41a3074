#pragma once

#include "ui/shell/HandedServices.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <optional>

class APIContainerControl;
class GeneralPrefsContainerControl;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class SettingKey;

// The preferences window: a tab panel of pages and "OK". One shared instance: the
// open window, or a new one when none is open; closing it deletes it, and the next
// one loads every page again from the settings.
//
// The role, student and parent boxes and the portal suffixes are stored when the
// window saves (on "OK" and when it closes); the alumni choice and year, the
// domains and the general page store each change at once. The window may close
// only while at least one faculty/staff role is checked, and not while a sync
// runs: this holds for the close box, "Close Window", "OK" and quitting alike.
class PrefWindow : public QMainWindow, public HandedServices
{
    Q_OBJECT

public:
    // Tabs of TabPanel1 (the last one is removed when the window opens).
    enum Tab { ApiTab, GeneralTab, FacultyStaffTab, StudentsTab, ParentsTab, AlumniTab, PortalsTab, QuickLinksTab };

    // The open window, or a new one made with these services (none: the
    // application object's own), which its panels are made with too.
    static PrefWindow *instance(std::shared_ptr<WindowServices> services = nullptr);
    static bool exists();

    // Makes the window visible and brings it to the front.
    void Show();

    QTabWidget *TabPanel1 = nullptr;
    QPushButton *PushButton1 = nullptr; // "OK", the default button

    // "API" and "General" tabs.
    APIContainerControl *APIContainerControl1 = nullptr;
    GeneralPrefsContainerControl *GeneralPrefs = nullptr;

    // Sync selection: each box's index is its role or option number.
    QList<QCheckBox *> CheckBox1;             // faculty/staff roles 0-7
    QList<QCheckBox *> StudentOptionCheckBox; // student options 0-2
    QList<QCheckBox *> ParentOptionCheckBox;  // parent options 0-3
    QComboBox *AlumniPopupMenu = nullptr;
    QLabel *Label1 = nullptr;
    QLineEdit *AlumniTextField = nullptr;

    // Domains appended to user names.
    QLabel *Label2 = nullptr;
    QLineEdit *AppendDomainFacStaffTextField = nullptr;
    QLabel *Label3 = nullptr;
    QLineEdit *AppendDomainStuTextField = nullptr;
    QLabel *Label4 = nullptr;
    QLineEdit *AppendDomainParentsTextField = nullptr;

    // Portal suffixes.
    QListWidget *PortalListbox = nullptr;
    QLineEdit *PortalTextField = nullptr;
    QPushButton *PushButton2 = nullptr; // "+"
    QPushButton *PushButton3 = nullptr; // "-"

    // Quick links; their tab is removed when the window opens, so only code
    // reaches them. Each row keeps its link's id (Qt::UserRole).
    QWidget *QuickLinksPage = nullptr;
    QListWidget *LinksListbox = nullptr;
    QPushButton *PushButton4 = nullptr; // "+"

    // Stores the pages that are not stored at once: the three lists, then the
    // portal suffixes (which also rebuilds the search window's portal menu).
    void SavePrefs();

    void TabPanel1_Open();
    void Event_Open();
    // True refuses the close.
    bool Event_CancelClose();
    void Event_Close();
    void PushButton1_Action();

    // Registers the window's menu commands; runs once, when it is created.
    void AddMenuHandlers();
    // Close Window: asks the window to close, as the close box does.
    bool _FileCloseWindow_Action();

    // Page handlers.
    void AlumniPopupMenu_Open();
    void AlumniPopupMenu_Change();
    void AlumniTextField_Open();
    void AlumniTextField_TextChange();
    void PushButton2_Action();
    void PushButton3_Action();
    void AppendDomainFacStaffTextField_Open();
    void AppendDomainFacStaffTextField_TextChange();
    void AppendDomainStuTextField_Open();
    void AppendDomainStuTextField_TextChange();
    void AppendDomainParentsTextField_Open();
    void AppendDomainParentsTextField_TextChange();

    // Quick links.
    void PopulateLinksListBox();
    void LinksListbox_DoubleClick();
    void PushButton4_Action();
    // The id of the selected link; none when no row is selected.
    std::optional<qint64> SelectedLinkId() const;
    // Empties the list and fills it again from the table.
    void RebuildLinksListBox();

    // The page-relative place of a control given in window coordinates.
    QRect pageRect(const QRect &windowRect) const;

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    explicit PrefWindow(std::shared_ptr<WindowServices> services);
    void CreateControls();
    QWidget *addPage(const QString &name, const QString &title);
    // Embeds a panel at its own size in a tab, at (20, 21) or as near as the
    // tab's height allows.
    void embed(QWidget *panel, int tab);
    void CreateSelectionPages();
    void CreatePortalsPage();
    void CreateQuickLinksPage();
    void CreateDomainFields();
    void CreateAlumniControls();
    void ConnectControls();
    void LoadCheckBoxes(const QList<QCheckBox *> &group, SettingKey key);
    void SaveCheckBoxes(const QList<QCheckBox *> &group, SettingKey key);
    void SavePortalSuffixes();

    QList<QWidget *> m_pages;
    static QPointer<PrefWindow> s_instance;
};
