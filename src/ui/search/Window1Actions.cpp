#include "Window1.h"

#include "core/net/ServiceConfig.h"
#include "core/records/PersonLookup.h"
#include "core/records/RecordAddresses.h"
#include "core/settings/SettingKeys.h"
#include "ui/shell/App.h"
#include "ui/desktop/Clipboard.h"
#include "ui/desktop/Dialogs.h"
#include "ui/desktop/UrlOpener.h"

#include <QLabel>
#include <QTimer>
#include <QToolButton>

namespace {

const QString kNoMatch = QStringLiteral("No Match");
const QString kUserEmailNotFound = QStringLiteral("Error. User Email Not Found");

QString adminSite()
{
    return QStringLiteral("The school's administrative web site");
}

QString portalsSite()
{
    return QStringLiteral("The school's portals web site");
}

} // namespace

// The search window: record pages, portal, impersonation, e-mail and copying.

bool Window1::serviceIsSetUp(const QString &address, const QString &what)
{
    if (!address.isEmpty())
        return true;
    Dialogs::current().message(notSetUpMessage(what));
    return false;
}

QString Window1::GetPersonRecordURL()
{
    if (m_selectedPK.isEmpty()) {
        App::instance()->HandleError(QStringLiteral("Not Match Found"), QString(),
                                     QStringLiteral("Window1.GetPersonRecordURL"), nullptr);
        return QString();
    }
    return RecordAddresses::RecordPage(ServiceConfig::current().adminBaseUrl, pref(SettingKeys::ShortCode), m_selectedPK,
                                       m_selectedRole);
}

std::optional<QString> Window1::GetEmailFromPersonPK()
{
    App *app = App::instance();
    const std::optional<QString> email = PersonLookup::Email(app->DB.get(), m_selectedPK, app);
    if (!email)
        Dialogs::current().message(kUserEmailNotFound);
    return email;
}

std::optional<QString> Window1::GetUsernameFromPersonPK()
{
    App *app = App::instance();
    const QString domainKey = RecordAddresses::DomainSettingKey(m_selectedRole);
    const std::optional<QString> name =
        PersonLookup::UserName(app->DB.get(), m_selectedPK, pref(SettingKeys::Username), app);
    if (!name) {
        Dialogs::current().message(kUserEmailNotFound);
        return std::nullopt;
    }
    const QString domain = app->GetPref(domainKey);
    return domain.isEmpty() ? *name : *name + QLatin1Char('@') + domain;
}

void Window1::ActionPersonRecord()
{
    if (m_selectedPK.isEmpty()) {
        Dialogs::current().message(kNoMatch);
        return;
    }
    if (!serviceIsSetUp(ServiceConfig::current().adminBaseUrl, adminSite()))
        return;
    UrlOpener::current().open(GetPersonRecordURL());
}

void Window1::ActionAIMRecord()
{
    if (m_selectedPK.isEmpty()) {
        Dialogs::current().message(kNoMatch);
        return;
    }
    if (!serviceIsSetUp(ServiceConfig::current().adminBaseUrl, adminSite()))
        return;
    UrlOpener::current().open(
        RecordAddresses::IamRecord(ServiceConfig::current().adminBaseUrl, pref(SettingKeys::ShortCode), m_selectedPK));
}

void Window1::ActionPortal(const QString &suffix)
{
    if (m_selectedPK.isEmpty()) {
        Dialogs::current().message(kNoMatch);
        return;
    }
    if (!serviceIsSetUp(ServiceConfig::current().portalsBaseUrl, portalsSite()))
        return;
    const std::optional<QString> userName = GetUsernameFromPersonPK();
    if (!userName)
        return;
    UrlOpener::current().open(RecordAddresses::PortalLogin(ServiceConfig::current().portalsBaseUrl, *userName,
                                                           pref(SettingKeys::ShortCode), suffix));
}

void Window1::ActionImpersonate()
{
    if (m_selectedPK.isEmpty()) {
        Dialogs::current().message(kNoMatch);
        return;
    }
    if (!serviceIsSetUp(ServiceConfig::current().adminBaseUrl, adminSite()))
        return;
    const std::optional<QString> userName = GetUsernameFromPersonPK();
    if (!userName)
        return;
    UrlOpener::current().open(
        RecordAddresses::Impersonation(ServiceConfig::current().adminBaseUrl, *userName, pref(SettingKeys::ShortCode)));
}

void Window1::ActionEmail()
{
    if (!SelectedRoleIsPerson())
        return;
    // Without a key the lookup would find a cached row that has none.
    if (m_selectedPK.isEmpty()) {
        Dialogs::current().message(kNoMatch);
        return;
    }
    const std::optional<QString> email = GetEmailFromPersonPK();
    if (!email)
        return;
    if (!RecordAddresses::IsSingleMailAddress(*email)) {
        Dialogs::current().message(QStringLiteral("The e-mail address of this record is not a single address, so no "
                                                  "message was started:\n") + *email);
        return;
    }
    UrlOpener::current().open(RecordAddresses::Mailto(*email));
}

void Window1::BevelButtonPortal_MenuSelected(QAction *item)
{
    ActionPortal(item->data().toString());
}

// ---------------------------------------------------------------------------
// Copying

void Window1::BevelButtonCopy_MenuSelected(QAction *item)
{
    const QString choice = item->data().toString();
    const auto is = [&choice](const char *text) { return choice.compare(QLatin1String(text), Qt::CaseInsensitive) == 0; };
    if (is("Record PK") || is("Record URL")) {
        if (m_selectedPK.isEmpty()) {
            Dialogs::current().message(kNoMatch);
            return;
        }
        if (is("Record PK")) {
            Clipboard::current().setText(m_selectedPK);
            return;
        }
        if (serviceIsSetUp(ServiceConfig::current().adminBaseUrl, adminSite()))
            Clipboard::current().setText(GetPersonRecordURL());
    } else if (is("E-Mail")) {
        if (!SelectedRoleIsPerson()) {
            Dialogs::current().message(QStringLiteral("No email for this record type"));
            return;
        }
        if (m_selectedPK.isEmpty()) {
            Dialogs::current().message(kNoMatch);
            return;
        }
        if (const std::optional<QString> email = GetEmailFromPersonPK())
            Clipboard::current().setText(*email);
    }
}

bool Window1::SelectedPKLabel_MouseDown()
{
    return true;
}

void Window1::SelectedPKLabel_MouseUp()
{
    if (SelectedPKLabel->text().isEmpty())
        return;
    SelectedPKLabel->hide();
    CopiedLabel1->show();
    Timer1->start();
    Clipboard::current().setText(m_selectedPK);
}

void Window1::setCopiedAlpha(int alpha)
{
    m_copiedAlpha = alpha;
    QPalette palette = CopiedLabel1->palette();
    // The label's alpha counts up from opaque (0); Qt's counts down to transparent.
    palette.setColor(QPalette::WindowText, QColor(0, 0, 0, 255 - alpha));
    CopiedLabel1->setPalette(palette);
}

void Window1::Timer1_Action()
{
    if (m_copiedAlpha < 254) {
        setCopiedAlpha(m_copiedAlpha + 1);
        return;
    }
    Timer1->stop();
    setCopiedAlpha(0);
    CopiedLabel1->hide();
    SelectedPKLabel->show();
}
