#pragma once

#include "core/net/RequestTimeout.h"
#include "core/sync/DirectorySync.h"
#include "core/sync/SyncListener.h"
#include "ui/shell/HandedServices.h"

#include <QWidget>

class BusyWheel;
class QCheckBox;
class QLabel;
class QLineEdit;
class QNetworkAccessManager;
class QProgressBar;
class QPushButton;

// The API settings panel: the school's short code, the API user name and
// password, whether the password is kept in the secret store, and the button
// that fills the directory cache. Embedded by the preferences window and the
// setup assistant, which drive its Open, Activate and Close. Its status
// controls draw the runs it starts.
class APIContainerControl : public QWidget, public SyncListener, public HandedServices
{
    Q_OBJECT

public:
    static constexpr int PanelWidth = 592;
    static constexpr int PanelHeight = 295;

    // services: those of the window that holds the panel (none: the
    // application object's own).
    explicit APIContainerControl(QWidget *parent = nullptr, std::shared_ptr<WindowServices> services = nullptr);
    ~APIContainerControl() override;

    // The password field changed since the panel filled it or since the
    // password was last put into the secret store.
    bool api_password_changed = false;
    // How long one directory request may take.
    int requestTimeoutMs = RequestTimeout::Milliseconds;

    // Controls others reach.
    QLabel *RecordCountLabel = nullptr;
    QLabel *DataCacheLabel = nullptr;
    QCheckBox *SavePasswordCheckBox = nullptr;
    QLabel *CancelCacheLabel = nullptr;
    QPushButton *UpdateCacheButton = nullptr;
    BusyWheel *ProgressWheel1 = nullptr;
    // How the last sync ended when it did not complete: the directory kept in use.
    QLabel *SyncOutcomeLabel = nullptr;

    // Panel events, called by the host window: when it opens, each time it
    // becomes the active window, and when it closes.
    void Event_Open();
    void Event_Activate();
    void Event_Close();

    // Stores the short code and user name and, when it changed, the password.
    void SavePrefs();
    // Empties the directory cache and fills it again from the REST API, with
    // the API password its caller read for the run.
    void CallAPItoCache(const QString &apiPassword);

    void SavePasswordCheckBox_Open();
    void SavePasswordCheckBox_Action();
    void PasswordTextField_TextChange();
    void CancelCacheLabel_Open();
    void UpdateCacheButton_Action();

    // The hint shown while a sync runs, naming the platform's cancel keys.
    static QString CancelHint();
    // The check box caption, naming the platform's secret store.
    static QString SavePasswordCaption();

    // True while a sync runs (until CallAPItoCache returns). Windows that hold
    // the panel refuse to close meanwhile.
    static bool SyncRunning();
    // Marks a sync as running for as long as it exists.
    class RunningSync
    {
    public:
        RunningSync();
        ~RunningSync();
        RunningSync(const RunningSync &) = delete;
        RunningSync &operator=(const RunningSync &) = delete;
    };

    // SyncListener
    void SyncStarted(int steps) override;
    void ResourceLoading(const QString &resourceKey) override;
    void SyncProgress(int done) override;
    void SyncCompleted(const QString &timestamp, qint64 personCount) override;
    void SyncEnded(const SyncEnd &end) override;

private:
    void CreateControls();
    void RefreshStatusLabels();
    bool hasSearchWindow() const;
    DirectorySync::Environment SyncEnvironment(const QString &apiPassword);
    void SetUpdateButtonEnabled(bool enabled);
    void SetBusy(bool busy);
    void SetOutcomeText(const QString &text);

    QLabel *Label1 = nullptr;
    QLineEdit *TextField1 = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *TextField2 = nullptr;
    QLabel *Label3 = nullptr;
    QLineEdit *PasswordTextField = nullptr;
    QProgressBar *ProgressBar2 = nullptr;
    // The update button had the keyboard focus when a run disabled it.
    bool m_buttonHadFocus = false;
    QNetworkAccessManager *m_network = nullptr;
};
