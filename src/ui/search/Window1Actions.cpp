/*
 * Turns the selected record (m_selectedPK and m_selectedRole) into record pages, portal links,
 * impersonation, e-mail and clipboard copies. Every action button goes through runRecordAction,
 * which packs the selection and service addresses into RecordActions::Inputs and maps the returned
 * Outcome onto a dialog, a browser open or the clipboard. Clicking the record ID label copies the
 * key and fades CopiedLabel1 out through Timer1 and setCopiedAlpha.
 */
#include "Window1.h"

#include "core/net/ServiceConfig.h"
#include "core/records/PersonLookup.h"
#include "core/records/RecordAddresses.h"
#include "core/settings/SettingKeys.h"
#include "core/settings/Preferences.h"
#include "ui/shell/WindowServices.h"
#include "ui/desktop/Clipboard.h"
#include "ui/desktop/Dialogs.h"
#include "ui/desktop/UrlOpener.h"

#include <QLabel>
#include <QTimer>
#include <QToolButton>

// The search window: record pages, portal, impersonation, e-mail and copying.
// What each action needs and in which order it checks it is RecordActions'
// table; the window hands it the selection and shows what it answers.

bool Window1::serviceIsSetUp(const QString &address, const QString &what)
{
    // An empty address means the service is not configured, so the user is told which feature is
    // unavailable and false tells the caller to skip it.
    if (!address.isEmpty())
        return true;
    Dialogs::current().message(ServiceConfig::notSetUpMessage(what));
    return false;
}

QString Window1::GetPersonRecordURL()
{
    // Without a selected key there is no page: the error is reported and an empty string is
    // returned, so callers must check for empty.
    if (m_selectedPK.isEmpty()) {
        services().errors().HandleError(QStringLiteral("Not Match Found"), QString(),
                                        QStringLiteral("Window1.GetPersonRecordURL"), nullptr);
        return QString();
    }
    return RecordAddresses::RecordPage(ServiceConfig::current().adminBaseUrl,
                                       services().settings().GetPref(SettingKeys::ShortCode), m_selectedPK, m_selectedRole);
}

std::optional<QString> Window1::GetEmailFromPersonPK()
{
    WindowServices &handed = services();
    return PersonLookup::Email(handed.database().get(), m_selectedPK, &handed.errors());
}

std::optional<QString> Window1::GetUsernameFromPersonPK()
{
    WindowServices &handed = services();
    const Preferences settings = handed.settings();
    // The domain setting depends on the record kind, so the same user name can get a different
    // domain per role.
    const QString domainKey = RecordAddresses::DomainSettingKey(m_selectedRole);
    const std::optional<QString> name =
        PersonLookup::UserName(handed.database().get(), m_selectedPK, settings.GetPref(SettingKeys::Username),
                               &handed.errors());
    if (!name)
        return std::nullopt;
    const QString domain = settings.GetPref(domainKey);
    return domain.isEmpty() ? *name : *name + QLatin1Char('@') + domain;
}

void Window1::runRecordAction(RecordActions::Action action, const QString &suffix)
{
    RecordActions::Inputs inputs;
    inputs.key = m_selectedPK;
    inputs.kind = m_selectedRole;
    inputs.adminBase = ServiceConfig::current().adminBaseUrl;
    inputs.portalsBase = ServiceConfig::current().portalsBaseUrl;
    inputs.suffix = suffix;
    // These three are lambdas, so the preference read and the database lookups are not made here;
    // they run only if Run calls them for the chosen action.
    inputs.shortCode = [this] { return services().settings().GetPref(SettingKeys::ShortCode); };
    inputs.userName = [this] { return GetUsernameFromPersonPK(); };
    inputs.email = [this] { return GetEmailFromPersonPK(); };
    const RecordActions::Outcome outcome = RecordActions::Run(action, inputs);
    switch (outcome.kind) {
    case RecordActions::Outcome::Kind::Nothing:
        break;
    case RecordActions::Outcome::Kind::Told:
        Dialogs::current().message(outcome.text);
        break;
    // NotSetUp carries only the feature's name, which is wrapped in the same not-set-up message
    // that serviceIsSetUp shows.
    case RecordActions::Outcome::Kind::NotSetUp:
        Dialogs::current().message(ServiceConfig::notSetUpMessage(outcome.text));
        break;
    case RecordActions::Outcome::Kind::Open:
        UrlOpener::current().open(outcome.text);
        break;
    case RecordActions::Outcome::Kind::Copy:
        Clipboard::current().setText(outcome.text);
        break;
    }
}

void Window1::ActionPersonRecord()
{
    // Uses the default suffix; only the portal action is given one.
    runRecordAction(RecordActions::Action::PersonRecord);
}

void Window1::ActionAIMRecord()
{
    runRecordAction(RecordActions::Action::IamRecord);
}

void Window1::ActionPortal(const QString &suffix)
{
    runRecordAction(RecordActions::Action::Portal, suffix);
}

void Window1::ActionImpersonate()
{
    runRecordAction(RecordActions::Action::Impersonate);
}

void Window1::ActionEmail()
{
    runRecordAction(RecordActions::Action::Email);
}

void Window1::BevelButtonPortal_MenuSelected(QAction *item)
{
    // The item's data holds the suffix text unchanged, even when it contains an ampersand.
    ActionPortal(item->data().toString());
}

// ---------------------------------------------------------------------------
// Copying

void Window1::BevelButtonCopy_MenuSelected(QAction *item)
{
    // An item text that CopyChoice does not recognise yields nullopt, and the click does nothing.
    if (const std::optional<RecordActions::Action> action = RecordActions::CopyChoice(item->data().toString()))
        runRecordAction(*action);
}

bool Window1::SelectedPKLabel_MouseDown()
{
    return true;
}

void Window1::SelectedPKLabel_MouseUp()
{
    // An empty label means no record is selected, so there is nothing to copy.
    if (SelectedPKLabel->text().isEmpty())
        return;
    SelectedPKLabel->hide();
    CopiedLabel1->show();
    Timer1->start();
    // The raw key is copied, not the label's "Record ID: " text.
    Clipboard::current().setText(m_selectedPK);
}

void Window1::setCopiedAlpha(int alpha)
{
    // Stored so that Timer1_Action can step it on the next tick.
    m_copiedAlpha = alpha;
    QPalette palette = CopiedLabel1->palette();
    // The label's alpha counts up from opaque (0); Qt's counts down to transparent.
    palette.setColor(QPalette::WindowText, QColor(0, 0, 0, 255 - alpha));
    CopiedLabel1->setPalette(palette);
}

void Window1::Timer1_Action()
{
    // Each tick raises alpha by one: from 0 it reaches 254 after 254 ticks, and the next tick
    // stops the timer, resets alpha to opaque for the next copy and brings the key label back.
    if (m_copiedAlpha < 254) {
        setCopiedAlpha(m_copiedAlpha + 1);
        return;
    }
    Timer1->stop();
    setCopiedAlpha(0);
    CopiedLabel1->hide();
    SelectedPKLabel->show();
}
