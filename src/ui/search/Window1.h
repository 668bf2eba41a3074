#pragma once

#include "ResultListView.h"

#include "core/net/RequestTimeout.h"
#include "core/records/ActionsByKind.h"
#include "core/records/RecentItems.h"
#include "core/records/RecordActions.h"
#include "core/search/ResultRow.h"
#include "core/sync/SyncListener.h"
#include "ui/shell/HandedServices.h"

#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <memory>
#include <optional>

class DirectoryIndex;
class QAction;
class QFrame;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QNetworkAccessManager;
class QTimer;
class QToolButton;
class ResultListModel;
class ResultSet;
class SearchSession;
class SegmentedControl;
class SettingKey;

// The search window: the program's main window. One shared instance, created on
// first use once the local database is open; closing it ends the program. The
// logic it uses lives in plain classes beside it (SearchSession, ActionsByKind,
// RecordAddresses, PersonLookup, RecentItems, UpdateCheck); the window wires
// them to its controls.
//
// Public are the controls that the sync and the composition root reach, what
// the other windows use, and the handlers through which tests act as a user
// would; the window's other controls are its own (each carries its name as its
// object name), its state is read through accessors and changes only through
// its handlers.
class Window1 : public QMainWindow, public SyncListener, public HandedServices
{
    Q_OBJECT

public:
    // The shared window, made on first use with these services (none: the
    // application object's own); one that exists keeps those it was made with.
    static Window1 *instance(std::shared_ptr<WindowServices> services = nullptr);
    static bool exists();
    ~Window1() override;

    // Controls that the directory sync and the composition root reach, named
    // as the rest of the program knows them.
    QToolButton *BevelButtonImpersonate = nullptr;
    QToolButton *BevelButtonPortal = nullptr;
    QToolButton *BevelButtonIAM = nullptr;
    QToolButton *BevelButtonRecord = nullptr;
    QNetworkAccessManager *URLConnection1 = nullptr;
    QLineEdit *SearchComboBox = nullptr;
    QToolButton *BevelButtonEmail = nullptr;
    QToolButton *BevelButtonCopy = nullptr;
    QLabel *DataCacheLabel = nullptr;
    QLabel *RecordCountLabel = nullptr;

    // The selected record: its key (empty when none) and its kind, set by a pick
    // or a recents choice.
    const QString &SelectedPK() const { return m_selectedPK; }
    const QString &SelectedRole() const { return m_selectedRole; }
    // The row that Enter picks in the result list.
    qint64 SearchListboxSelectedRow() const { return m_searchListboxSelectedRow; }
    // True while the program writes a picked row's text into the search field,
    // so that no search runs.
    bool SearchComboBoxTextChangedByCode() const { return m_searchComboBoxTextChangedByCode; }
    // The texts of the recents menu, oldest first.
    const QStringList &recentItemsText() const { return m_recents.Texts(); }

    // Raises and activates the window and puts the keyboard in the search field:
    // when the window is shown, and when a window or box it opened has closed.
    void TakeKeyboard();
    // Gives the portal button a new drop-down menu of these suffixes, in order;
    // an empty list leaves the button without a menu.
    void setPortalSuffixes(const QStringList &suffixes);

    // Window events and required settings.
    void Event_Activate();
    // True when the short code, the API user name and the API password are all
    // present; stops at the first one missing.
    bool HasAllRequiredPrefs();

    // Search.
    void SearchChanged();
    void SegmentedButtonRole_Pressed(int index);
    void ClearSearch();
    qint64 GetCachedRecordCount();
    // The search from the field's text to the list's rows, with the directory
    // index it reads; the sync tells it when it rewrites the directory.
    SearchSession *Search() const { return m_search; }
    bool DirectoryIndexReady() const;
    std::shared_ptr<const DirectoryIndex> directoryIndex() const;

    // Result list: picking a record with the mouse, and hiding the list after it.
    bool Listbox1_CellClick(int row);
    void Listbox1VisibleTimer_Action();

    // Actions by kind of the selected record.
    void EnableActions();

    // Recents of this run.
    void RecentsBevelButton1_MenuSelected(QAction *item);

    // Record pages, portal, impersonation and e-mail.
    void ActionPersonRecord();
    void ActionAIMRecord();
    void ActionPortal(const QString &suffix);
    void ActionImpersonate();
    void ActionEmail();
    // The selected record's page on the administrative site; empty (and
    // reported) when no record is selected.
    QString GetPersonRecordURL();
    // The selected person's user name, with its domain when one is set; none
    // when the lookup found nothing or failed (a failure is reported).
    std::optional<QString> GetUsernameFromPersonPK();

    // Copying: a tick of the "Copied!" fade.
    void Timer1_Action();

    // Update check.
    void CheckAppUpdate();

    // Menu commands that other windows and tests call directly.
    bool _PreferenceMenu_Action();
    bool _AboutMenu_Action();
    bool _SupportMenu_Action();
    bool _FileCheckforupdates_Action();

    // "  " + the command-key text + digit: the suffix of an action button's caption.
    static QString CaptionSuffix(const QString &digit);

    // A directory sync's events: the status bar, the search field and the
    // record actions drawn from them.
    void SyncStarted(int steps) override;
    void ResourceLoading(const QString &resourceKey) override;
    void SyncCompleted(const QString &timestamp, qint64 personCount) override;
    void SyncEnded(const SyncEnd &end) override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Tab and Shift+Tab: while the result list is open they skip the controls
    // it lies over.
    bool focusNextPrevChild(bool next) override;

private:
    // Sets a selection no pick could make, and the like, for tests.
    friend class Window1TestAccess;

    // The window's own controls.
    QLabel *SelectedPKLabel = nullptr;
    SegmentedControl *SegmentedButtonRole = nullptr;
    QToolButton *RecentsBevelButton1 = nullptr;
    QToolButton *ClearBevelButton = nullptr;
    QNetworkAccessManager *URLConnection2 = nullptr;
    QTimer *Timer1 = nullptr;
    QLabel *CopiedLabel1 = nullptr;
    ResultListView *Listbox1 = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QFrame *Line1 = nullptr;
    QTimer *Listbox1VisibleTimer = nullptr;
    // The rows of Listbox1.
    ResultListModel *ListModel = nullptr;

    explicit Window1(std::shared_ptr<WindowServices> services);
    void CreateControls();
    QWidget *createContent();
    void createResultList(QWidget *content);
    void createStatusBar(QWidget *content);
    void setFocusOrder();
    // What the controls' open handlers finish: the action buttons' caption
    // suffixes and the Copy button's menu.
    void finishActionButtons();
    void ConnectControls();

    // Window events.
    void Event_Open();
    void Event_Close();
    bool Event_MouseDown();
    void Event_MouseUp();
    bool GroupBox1_MouseDown(const QPoint &position);
    void GroupBox1_MouseDrag(const QPoint &position);
    // The count's part of the activation: with persons cached, the search
    // field is enabled and the count shown.
    void ShowRecordCount(qint64 count);
    // Enables the search field, and gives it the keyboard focus when asked.
    void enableSearchField(bool focus);
    // The state without data: the search field and the record actions disabled,
    // the record button showing the course caption and picture.
    void showEmptyCache();

    // Search.
    void SearchComboBox_TextChange();
    void ClearBevelButton_Action();
    // Puts the rows the search emits into the list. The same text searched
    // again on a replaced directory keeps the list's current row (and its
    // selection) on the record it was on, when that record is still listed.
    void showResults(const ResultSet &rows);

    // Result list: keys, mouse and picking a record.
    bool SearchComboBox_KeyDown(QKeyEvent *event);
    bool Listbox1_KeyDown(QKeyEvent *event);
    bool Listbox1_MouseDown();
    void Listbox1_DoubleClick();
    void Listbox1_Change();
    // True when the result list shows and holds rows.
    bool listOffersRows() const;
    // Whether Tab may move the focus to the control while the list is open:
    // one that takes it, can be seen and is not under the list.
    bool takesTabFocusBesideList(QWidget *control) const;
    void selectListRow(int row);
    // Hides the result list; the keyboard it had goes back to the search field.
    void hideList();
    // Makes row r the selected record: key, kind, key label.
    void takeRecordOf(int row);
    // Writes a picked text into the search field without starting a search.
    void writeFieldByCode(const QString &text);

    // Actions by kind, recents.
    // The record button's caption (with its suffix) and picture for a kind of record.
    void showRecordKind(const QString &caption, ActionsByKind::RecordPicture picture);
    void Event_EnableMenuItems();
    void AddSelectedToRecentsMenu();

    // Record pages, portal, impersonation, e-mail and copying.
    // The selected person's e-mail; none when the lookup found nothing or failed
    // (a failure is reported).
    std::optional<QString> GetEmailFromPersonPK();
    void BevelButtonPortal_MenuSelected(QAction *item);
    void BevelButtonCopy_MenuSelected(QAction *item);
    bool SelectedPKLabel_MouseDown();
    void SelectedPKLabel_MouseUp();
    void setCopiedAlpha(int alpha);
    // False, after telling the user, when the address of a service is empty.
    bool serviceIsSetUp(const QString &address, const QString &what);
    // Runs a record action on the selection and shows, opens or copies what it
    // answers.
    void runRecordAction(RecordActions::Action action, const QString &suffix = QString());

    // Update check.
    void URLConnection2_ContentReceived(const QString &url, int httpStatus, const QString &content);
    void updateServerUnreachable(const QString &url, const QString &reason, bool fromMenu);

    // Menu commands.
    void AddMenuHandlers();
    bool _ActionPersonRecord_Action();
    bool _ActionAIMRecord_Action();
    bool _ActionPortal_Action();
    bool _ActionSearch_Action();
    bool _ActionEmail_Action();
    bool _ActionImpersonate_Action();

    QString m_selectedRole = QStringLiteral("facstaff");
    QString m_selectedPK;
    RecentItems m_recents;
    qint64 m_searchListboxSelectedRow = 0;
    bool m_searchComboBoxTextChangedByCode = false;
    // Answers the texts of the field; the list shows the rows it emits.
    SearchSession *m_search = nullptr;
    // The record the list's current row was on when its text began to be
    // searched again, until the new rows have come.
    struct ListPlace
    {
        QString key;
        QString kind;
        bool selected = false;
    };
    std::optional<ListPlace> m_placeToKeep;
    // Alpha of the "Copied!" text, from 0 (opaque) up to 254 as it fades.
    int m_copiedAlpha = 0;
    // How long the update check waits for the maker's service.
    int m_updateCheckTimeoutMs = RequestTimeout::Milliseconds;
    // A status-bar drag: the window's frame and the press within the bar where
    // it began.
    QRectF dragBounds;
    qint64 mouse_x = 0;
    qint64 mouse_y = 0;
    // A status-bar drag that the platform could not take over.
    bool m_dragging = false;
    QPoint m_dragStartGlobal;

    static QPointer<Window1> s_instance;
};
