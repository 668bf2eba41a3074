#pragma once

#include <QString>

// The addresses of a record's pages on the school information system's web
// sites and of its e-mail. Values from the directory cache (record key, user
// name) are encoded where they would change an address's structure; the user's
// own settings (short code, portal suffix) go in as they are.
class RecordAddresses
{
public:
    // Percent-encodes "/", "?", "#", "%", "\", blanks and control characters;
    // everything else, "@" included, stays. Ordinary keys and user names come
    // out unchanged.
    static QString EncodeCacheValue(const QString &value);

    // The record page: ".../#/detail/course/", ".../class/" or ".../person/"
    // after the short code, by the record's kind (any letter case).
    static QString RecordPage(const QString &adminBase, const QString &shortCode, const QString &key,
                              const QString &kind);
    static QString IamRecord(const QString &adminBase, const QString &shortCode, const QString &key);
    static QString PortalLogin(const QString &portalsBase, const QString &userName, const QString &shortCode,
                               const QString &suffix);
    static QString Impersonation(const QString &adminBase, const QString &userName, const QString &shortCode);

    // True when the text is one e-mail address that a "mailto:" link can carry
    // as it is: no ",", ";", "?", "&", "%", "#", blanks or control characters.
    // The empty text counts as one (it opens an empty message).
    static bool IsSingleMailAddress(const QString &email);
    static QString Mailto(const QString &email);
    static QString SupportMail(const QString &mailbox);

    // The setting that holds the domain appended to a user name of this kind.
    static QString DomainSettingKey(const QString &kind);
    // The column of `people` that holds user names, from the `username` setting:
    // "email_1" when the setting spells it in any letter case, else "username".
    // The General page shows the same choice.
    static QString UserNameColumn(const QString &setting);
};
