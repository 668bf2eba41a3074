// The API settings panel's sync: the update button, the run and the status
// controls it drives.
#include "APIContainerControl.h"
#include "BusyWheel.h"
#include "CancelKeyFilter.h"

#include "core/net/ServiceConfig.h"
#include "core/search/SearchSession.h"
#include "core/settings/Preferences.h"
#include "core/sync/ApiPassword.h"
#include "core/sync/DirectorySync.h"
#include "core/sync/RequiredSettings.h"
#include "core/sync/SearchWindowLink.h"
#include "ui/shell/App.h"
#include "ui/desktop/Dialogs.h"
#include "ui/shell/Navigator.h"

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
    App *app = App::instance();
    if (!searchWindow() || !RequiredSettings::Present(app->preferences(), app->apiPassword())) {
        Dialogs::current().message(QStringLiteral("You must have your API credentials filled out to proceed."));
        return;
    }
    CallAPItoCache();
}

DirectorySync::Environment APIContainerControl::SyncEnvironment()
{
    App *app = App::instance();
    DirectorySync::Environment environment;
    environment.db = app->DB.get();
    environment.errors = app;
    environment.preferences = app->preferences();
    environment.secretStore = app->secretStore();
    environment.keptPassword = app->api_token;
    environment.message = [](const QString &text) { Dialogs::current().message(text); };
    environment.enableSetupNext = [app] { app->navigator().SyncCompletedWithPeople(); };
    environment.timestamp = [] { return QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat); };
    environment.personCount = &app->personCount();
    environment.searchWindow = searchWindow();
    environment.search = environment.searchWindow ? app->navigator().Search() : nullptr;
    environment.network = environment.searchWindow ? app->navigator().DirectoryConnection() : nullptr;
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
    environment.cancelHint = CancelHint();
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

void APIContainerControl::CallAPItoCache()
{
    const RunningSync running;
    DirectorySync(*this, SyncEnvironment()).Run();
}

void APIContainerControl::UserCancels()
{
    DirectorySync(*this, SyncEnvironment()).UserCancels();
}

// ---------------------------------------------------------------------------
// Status controls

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

void APIContainerControl::SetDataCacheText(const QString &text)
{
    DataCacheLabel->setText(text);
}

void APIContainerControl::SetRecordCountText(const QString &text)
{
    RecordCountLabel->setText(text);
}

void APIContainerControl::SetCancelHint(const QString &text)
{
    CancelCacheLabel->setText(text);
}

void APIContainerControl::SetProgressVisible(bool visible)
{
    ProgressBar2->setVisible(visible);
}

void APIContainerControl::SetProgressValue(double value)
{
    m_progressValue = value;
    ProgressBar2->setValue(qBound(ProgressBar2->minimum(), int(value), ProgressBar2->maximum()));
}

double APIContainerControl::ProgressValue() const
{
    return m_progressValue;
}

void APIContainerControl::SetProgressMaximum(int maximum)
{
    ProgressBar2->setMaximum(maximum);
    SetProgressValue(m_progressValue);
}

void APIContainerControl::SetWheelVisible(bool visible)
{
    ProgressWheel1->setVisible(visible);
}

void APIContainerControl::SetOutcomeText(const QString &text)
{
    // One line: a text too long for it (a long timestamp, a large font) ends in
    // "…", and shows whole as the tooltip.
    const QString shown = SyncOutcomeLabel->fontMetrics().elidedText(text, Qt::ElideRight, SyncOutcomeLabel->width());
    SyncOutcomeLabel->setText(shown);
    SyncOutcomeLabel->setToolTip(shown == text ? QString() : text);
}
