#pragma once

#include <QHash>
#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <memory>
#include <optional>

class DirectoryIndex;
class DirectoryIndexHolder;
class DirectorySearch;
class QAction;
class QFrame;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListView;
class QNetworkAccessManager;
class QTimer;
class QToolButton;
class ResultListModel;
class SegmentedControl;

// The search window: the program's main window. One shared instance, created on
// first use once the local database is open; closing it ends the program. The
// logic it uses lives in plain classes beside it (DirectorySearch, ActionsByKind,
// RecordAddresses, PersonLookup, UpdateCheck); the window wires them to its
// controls.
class Window1 : public QMainWindow
{
    Q_OBJECT

public:
    static Window1 *instance();
    static bool exists();
    ~Window1() override;

    // Controls, named as the rest of the program knows them.
    QToolButton *BevelButtonImpersonate = nullptr;
    QLabel *SelectedPKLabel = nullptr;
    QToolButton *BevelButtonPortal = nullptr;
    QToolButton *BevelButtonIAM = nullptr;
    QToolButton *BevelButtonRecord = nullptr;
    QNetworkAccessManager *URLConnection1 = nullptr;
    QLineEdit *SearchComboBox = nullptr;
    SegmentedControl *SegmentedButtonRole = nullptr;
    QToolButton *RecentsBevelButton1 = nullptr;
    QToolButton *ClearBevelButton = nullptr;
    QNetworkAccessManager *URLConnection2 = nullptr;
    QTimer *Timer1 = nullptr;
    QLabel *CopiedLabel1 = nullptr;
    QToolButton *BevelButtonEmail = nullptr;
    QToolButton *BevelButtonCopy = nullptr;
    QListView *Listbox1 = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QLabel *DataCacheLabel = nullptr;
    QLabel *RecordCountLabel = nullptr;
    QFrame *Line1 = nullptr;
    QTimer *Listbox1VisibleTimer = nullptr;

    ResultListModel *ListModel = nullptr;

    // The selected record: its kind and key (empty when none).
    QString SelectedRole = QStringLiteral("facstaff");
    QString SelectedPK;
    QStringList recentItemsText;
    QHash<QString, QString> recentItemsPK;
    QHash<QString, QString> recentItemsRole;
    qint64 SearchListboxSelectedRow = 0;
    // True while the program writes a picked row's text into the search field.
    bool SearchComboBoxTextChangedByCode = false;
    QRectF dragBounds;
    qint64 mouse_x = 0;
    qint64 mouse_y = 0;
    // How long the update check waits for the maker's service.
    int updateCheckTimeoutMs = 30000;

    // Raises and activates the window and puts the keyboard in the search field:
    // when the window is shown, and when a window or box it opened has closed.
    void TakeKeyboard();

    // Window events.
    void Event_Open();
    void Event_Activate();
    void Event_Close();
    bool Event_MouseDown();
    void Event_MouseUp();
    bool GroupBox1_MouseDown(const QPoint &position);
    void GroupBox1_MouseDrag(const QPoint &position);
    // True when the short code, the API user name and the API password are all
    // present; stops at the first one missing.
    bool HasAllRequiredPrefs();

    // Search.
    void SearchComboBox_TextChange();
    void SearchChanged();
    void SegmentedButtonRole_Pressed(int index);
    void ClearBevelButton_Action();
    void ClearSearch();
    qint64 GetCachedRecordCount();
    // The directory index that answers the search while it is loaded and current;
    // until then, and while a sync rewrites the directory, the SQL answers.
    // A sync calls CacheRebuildStarted before it empties the tables and
    // CacheRebuildEnded when it has ended (completed, cancelled or failed).
    void CacheRebuildStarted();
    void CacheRebuildEnded();
    bool DirectoryIndexReady() const;
    std::shared_ptr<const DirectoryIndex> directoryIndex() const;

    // Result list: keys, mouse and picking a record.
    bool SearchComboBox_KeyDown(QKeyEvent *event);
    bool Listbox1_KeyDown(QKeyEvent *event);
    bool Listbox1_CellClick(int row);
    bool Listbox1_MouseDown();
    void Listbox1VisibleTimer_Action();
    void Listbox1_DoubleClick();
    void Listbox1_Change();

    // Actions by kind of the selected record.
    bool SelectedRoleIsPerson() const;
    void EnableActions();
    void Event_EnableMenuItems();

    // Recents of this run.
    void AddSelectedToRecentsMenu();
    void RecentsBevelButton1_MenuSelected(QAction *item);

    // Record pages, portal, impersonation and e-mail.
    void ActionPersonRecord();
    void ActionAIMRecord();
    void ActionPortal(const QString &suffix);
    void ActionImpersonate();
    void ActionEmail();
    QString GetPersonRecordURL();
    // The selected person's e-mail or user name; none after a lookup that found
    // nothing or failed, which has told the user.
    std::optional<QString> GetEmailFromPersonPK();
    std::optional<QString> GetUsernameFromPersonPK();
    void BevelButtonPortal_MenuSelected(QAction *item);
    // Gives the portal button a new drop-down menu of these suffixes, in order;
    // an empty list leaves the button without a menu.
    void setPortalSuffixes(const QStringList &suffixes);

    // Copying.
    void BevelButtonCopy_MenuSelected(QAction *item);
    bool SelectedPKLabel_MouseDown();
    void SelectedPKLabel_MouseUp();
    void Timer1_Action();

    // Update check.
    void CheckAppUpdate();
    void URLConnection2_ContentReceived(const QString &url, int httpStatus, const QString &content);

    // Menu commands.
    void AddMenuHandlers();
    bool _PreferenceMenu_Action();
    bool _ActionPersonRecord_Action();
    bool _ActionAIMRecord_Action();
    bool _ActionPortal_Action();
    bool _AboutMenu_Action();
    bool _SupportMenu_Action();
    bool _FileCheckforupdates_Action();
    bool _ActionSearch_Action();
    bool _ActionEmail_Action();
    bool _ActionImpersonate_Action();

    // "  " + the command-key text + digit: the suffix of an action button's caption.
    static QString CaptionSuffix(const QString &digit);

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Window1();
    void CreateControls();
    void ConnectControls();
    DirectorySearch &search();
    // True when the result list shows and holds rows.
    bool listOffersRows() const;
    void selectListRow(int row);
    // Hides the result list; the keyboard it had goes back to the search field.
    void hideList();
    // Makes row r the selected record: key, kind, key label.
    void takeRecordOf(int row);
    // Writes a picked text into the search field without starting a search.
    void writeFieldByCode(const QString &text);
    void setCopiedAlpha(int alpha);
    void updateServerUnreachable(const QString &url, const QString &reason, bool fromMenu);
    // "<what> is not set up in this copy of Tessorin.": the answer of a command
    // whose service address the build left empty.
    static QString notSetUpMessage(const QString &what);
    // False, after telling the user, when the address of a service is empty.
    bool serviceIsSetUp(const QString &address, const QString &what);
    // A text that waited for the index, still in the field with its list open,
    // is searched again.
    void directoryIndexReady();
    QString pref(const char *key) const;

    std::unique_ptr<DirectorySearch> m_search;
    DirectoryIndexHolder *m_directoryIndex = nullptr;
    // The last search listed nothing because only the index can answer its text.
    bool m_searchAwaitsIndex = false;
    // Alpha of the "Copied!" text, from 0 (opaque) up to 254 as it fades.
    int m_copiedAlpha = 0;
    // A status-bar drag that the platform could not take over.
    bool m_dragging = false;
    QPoint m_dragStartGlobal;

    static QPointer<Window1> s_instance;
};
