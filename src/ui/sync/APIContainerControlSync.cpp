// The API settings panel's sync: the update button, the run, and the status
// controls drawn from the run's events.
#include "APIContainerControl.h"
#include "BusyWheel.h"
#include "CancelKeyFilter.h"

#include "core/net/ServiceConfig.h"
#include "core/search/SearchSession.h"
#include "core/settings/Preferences.h"
#include "core/sync/ApiPassword.h"
#include "core/sync/DirectorySync.h"
#include "core/sync/PersonCountListener.h"
#include "core/sync/RequiredSettings.h"
#include "core/sync/SyncListeners.h"
#include "core/sync/SyncStatusText.h"
#include "ui/desktop/Dialogs.h"
#include "ui/shell/Navigator.h"
#include "ui/shell/WindowServices.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QLabel>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QProgressBar>
#include <QPushButton>

// ---------------------------------------------------------------------------
// Update Cached Data

void APIContainerControl::UpdateCacheButton_Action()
{
    SavePrefs();
    // A copy built without the school's API address can never sync: that is
    // what the user hears first, whatever the fields hold.
    if (ServiceConfig::current().apiBaseUrl.isEmpty()) {
        Dialogs::current().message(DirectorySync::NoApiAddressMessage());
        return;
    }
    // The password is read once for the run: the check here, the run's own and
    // its requests all go by this reading.
    QString password;
    if (!hasSearchWindow() || !RequiredSettings::Present(services().settings(), services().apiPassword(), &password)) {
        Dialogs::current().message(QStringLiteral("You must have your API credentials filled out to proceed."));
        return;
    }
    CallAPItoCache(password);
}

DirectorySync::Environment APIContainerControl::SyncEnvironment(const QString &apiPassword)
{
    WindowServices &handed = services();
    DirectorySync::Environment environment;
    environment.db = handed.database().get();
    environment.errors = &handed.errors();
    environment.preferences = handed.settings();
    environment.password = apiPassword;
    environment.message = [](const QString &text) { Dialogs::current().message(text); };
    environment.timestamp = [] { return QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat); };
    environment.network = handed.navigator().DirectoryConnection();
    if (!environment.network) {
        if (!m_network)
            m_network = new QNetworkAccessManager(this);
        environment.network = m_network;
    }
    const ServiceConfig &config = ServiceConfig::current();
    environment.apiBaseUrl = config.apiBaseUrl;
    environment.tls = config.sslConfiguration();
    environment.extraCaProblem = config.extraCaProblem();
    environment.requestTimeoutMs = requestTimeoutMs;
    environment.cancelInput = CancelKeyFilter::Start;
    return environment;
}

namespace {
int s_runningSyncs = 0;
} // namespace

bool APIContainerControl::SyncRunning()
{
    return s_runningSyncs > 0;
}

APIContainerControl::RunningSync::RunningSync()
{
    ++s_runningSyncs;
}

APIContainerControl::RunningSync::~RunningSync()
{
    --s_runningSyncs;
}

void APIContainerControl::CallAPItoCache(const QString &apiPassword)
{
    const RunningSync running;
    Navigator &navigator = services().navigator();
    // Every party that acts on the run, in this order: the count of persons,
    // which keeps the count the run tells; the panel, the search window and the
    // setup assistant, which draw the run; the search, which reads the
    // directory again once the others have heard the end.
    PersonCountListener personCount(services().personCount());
    SyncListeners listeners{&personCount, this, navigator.SearchWindow(), navigator.SetupAssistant(), navigator.Search()};
    DirectorySync(listeners, SyncEnvironment(apiPassword)).Run();
}

// ---------------------------------------------------------------------------
// Status controls, drawn from the run's events

void APIContainerControl::SyncStarted(int steps)
{
    SetUpdateButtonEnabled(false);
    SetOutcomeText(QString());
    DataCacheLabel->setText(SyncStatusText::InProgress());
    CancelCacheLabel->setText(CancelHint());
    ProgressBar2->setMaximum(steps);
    SyncProgress(0);
    SetBusy(true);
}

void APIContainerControl::ResourceLoading(const QString &resourceKey)
{
    RecordCountLabel->setText(SyncStatusText::Loading(resourceKey));
}

void APIContainerControl::SyncProgress(int done)
{
    // A count past the maximum shows the bar full.
    ProgressBar2->setValue(qBound(ProgressBar2->minimum(), done, ProgressBar2->maximum()));
}

void APIContainerControl::SyncCompleted(const QString &timestamp, qint64 personCount)
{
    DataCacheLabel->setText(SyncStatusText::DataCache(timestamp));
    RecordCountLabel->setText(SyncStatusText::RecordCount(personCount));
}

void APIContainerControl::SyncEnded(const SyncEnd &end)
{
    SetBusy(false);
    SyncProgress(0);
    SetUpdateButtonEnabled(true);
    CancelCacheLabel->setText(QString());
    if (!end.kept)
        return;
    DataCacheLabel->setText(SyncStatusText::DataCacheAfter(end));
    RecordCountLabel->setText(SyncStatusText::RecordCountAfter(end));
    SetOutcomeText(SyncStatusText::Outcome(end));
}

void APIContainerControl::SetBusy(bool busy)
{
    ProgressBar2->setVisible(busy);
    ProgressWheel1->setVisible(busy);
}

void APIContainerControl::SetUpdateButtonEnabled(bool enabled)
{
    // Disabling the button with the keyboard on it sends the focus on to the
    // next control (the window's tab bar); it comes back when the run is over.
    if (!enabled && UpdateCacheButton->isEnabled())
        m_buttonHadFocus = window()->focusWidget() == UpdateCacheButton;
    UpdateCacheButton->setEnabled(enabled);
    if (enabled && std::exchange(m_buttonHadFocus, false))
        UpdateCacheButton->setFocus(Qt::OtherFocusReason);
}

void APIContainerControl::SetOutcomeText(const QString &text)
{
    // One line: a text too long for it (a long timestamp, a large font) ends in
    // "…", and shows whole as the tooltip.
    const QString shown = SyncOutcomeLabel->fontMetrics().elidedText(text, Qt::ElideRight, SyncOutcomeLabel->width());
    SyncOutcomeLabel->setText(shown);
    SyncOutcomeLabel->setToolTip(shown == text ? QString() : text);
}
