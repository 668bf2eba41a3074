#pragma once

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QRectF>
#include <QStringList>

#include <memory>

class DirectorySearch;
class QAction;
class QKeyEvent;
class QGroupBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListView;
class QNetworkAccessManager;
class QTimer;
class QToolButton;
class ResultListModel;
class SegmentedControl;

// The search window: the program's main window. One shared instance, created on
// first use once the local database is open; closing it ends the program.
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

    // Record pages and e-mail.
    void ActionPersonRecord();

    void SearchComboBox_TextChange();
    void SearchChanged();
    void SegmentedButtonRole_Pressed(int index);
    void ClearBevelButton_Action();
    void ClearSearch();
    qint64 GetCachedRecordCount();

    // "  " + the command-key text + digit: the suffix of an action button's caption.
    static QString CaptionSuffix(const QString &digit);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Window1();
    void CreateControls();
    DirectorySearch &search();
    // True when the result list shows and holds rows.
    bool listOffersRows() const;
    void selectListRow(int row);
    // Makes row r the selected record: key, kind, key label.
    void takeRecordOf(int row);
    // Writes a picked text into the search field without starting a search.
    void writeFieldByCode(const QString &text);

    std::unique_ptr<DirectorySearch> m_search;

    static QPointer<Window1> s_instance;
};
