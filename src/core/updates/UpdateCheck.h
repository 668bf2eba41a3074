#pragma once

#include <QString>

// Asking the maker's service for a newer version: the request address and what
// a reply means.
class UpdateCheck
{
public:
    static QString RequestUrl(const QString &serviceUrl, const QString &version, int stageCode, const QString &os);

    struct Reply
    {
        enum Kind {
            CheckFailed,    // the service said the check failed, or its reply made no sense
            NoUpdateNeeded, // the running version is current
            UpdateAvailable,
        } kind = CheckFailed;
        QString version;     // of an update: the text before the first "|"
        QString explanation; // of an update: the text between the first and second "|"
    };

    // Reads a reply body that came with a successful (2xx) status. The keywords
    // match ignoring letter case and surrounding white space; any other body
    // must hold a "|".
    static Reply Parse(const QString &body);
};
