/*
 * Builds the web and mail addresses for a record by plain string joins: the base address, the
 * user's short code and suffix as given, and cache values passed through EncodeCacheValue. The
 * e-mail check and the setting and column choices are separate helpers, and none of them keeps
 * state.
 */
#include "RecordAddresses.h"

#include "core/settings/SettingKeys.h"

namespace {

bool isControl(QChar c)
{
    // Control means below 0x20, DEL, or any character Qt puts in the Other_Control category, which
    // adds the C1 range.
    return c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control;
}

} // namespace

QString RecordAddresses::EncodeCacheValue(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        const bool structural = c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#')
            || c == QLatin1Char('%') || c == QLatin1Char('\\') || c.isSpace() || isControl(c);
        if (!structural) {
            out += c;
            continue;
        }
        // A structural character is replaced by its UTF-8 bytes, each written as "%" and two
        // upper-case hex digits: "a/b" gives "a%2Fb", and a blank gives "%20".
        for (const char byte : QString(c).toUtf8())
            out += QStringLiteral("%%1").arg(uchar(byte), 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

QString RecordAddresses::RecordPage(const QString &adminBase, const QString &shortCode, const QString &key,
                                    const QString &kind)
{
    QString page = QStringLiteral("/#/detail/person/");
    // Any other kind, the empty one included, opens the person page.
    if (kind.compare(QLatin1String("course"), Qt::CaseInsensitive) == 0)
        page = QStringLiteral("/#/detail/course/");
    else if (kind.compare(QLatin1String("class"), Qt::CaseInsensitive) == 0)
        page = QStringLiteral("/#/detail/class/");
    return adminBase + shortCode + page + EncodeCacheValue(key);
}

QString RecordAddresses::IamRecord(const QString &adminBase, const QString &shortCode, const QString &key)
{
    return adminBase + shortCode + QStringLiteral("/#/detail/person-account/") + EncodeCacheValue(key);
}

QString RecordAddresses::PortalLogin(const QString &portalsBase, const QString &userName, const QString &shortCode,
                                     const QString &suffix)
{
    return portalsBase + EncodeCacheValue(userName) + QLatin1Char('@') + shortCode + QLatin1Char('/') + suffix;
}

QString RecordAddresses::Impersonation(const QString &adminBase, const QString &userName, const QString &shortCode)
{
    return adminBase + EncodeCacheValue(userName) + QLatin1Char('@') + shortCode + QStringLiteral("/#/homepage/main");
}

bool RecordAddresses::IsSingleMailAddress(const QString &email)
{
    // The mail program decodes "%XX" after "mailto:", so an encoded "," or line
    // break would act as the character itself: with "%" refused, the address it
    // decodes is the one checked here. "#" would end the address.
    for (const QChar c : email) {
        if (c == QLatin1Char(',') || c == QLatin1Char(';') || c == QLatin1Char('?') || c == QLatin1Char('&')
            || c == QLatin1Char('%') || c == QLatin1Char('#') || c.isSpace() || isControl(c))
            return false;
    }
    return true;
}

QString RecordAddresses::Mailto(const QString &email)
{
    return QStringLiteral("mailto:") + email;
}

QString RecordAddresses::SupportMail(const QString &mailbox)
{
    return QStringLiteral("mailto:") + mailbox + QStringLiteral("?subject=Support Request");
}

QString RecordAddresses::DomainSettingKey(const QString &kind)
{
    // Compared in lower case; any kind other than the two named, the empty one included, falls
    // back to the students setting.
    const QString lower = kind.toLower();
    if (lower == QLatin1String("facstaff"))
        return SettingKeys::AppendDomainUsernameFacStaff;
    if (lower == QLatin1String("parents"))
        return SettingKeys::AppendDomainUsernameParents;
    return SettingKeys::AppendDomainUsernameStudents;
}

QString RecordAddresses::UserNameColumn(const QString &setting)
{
    // Only an exact match ignoring case counts: "email_1 " or "email" give "username".
    return setting.compare(QLatin1String("email_1"), Qt::CaseInsensitive) == 0 ? QStringLiteral("email_1")
                                                                               : QStringLiteral("username");
}
