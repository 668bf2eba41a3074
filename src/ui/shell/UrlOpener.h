#pragma once

#include <QString>

// Hands web and mail addresses to the user's default browser or mail program.
// The running program uses the platform's; tests install their own to record
// the addresses. Nothing is reported when no program takes the address.
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;

    // Opens the address as given: nothing is encoded or checked here.
    virtual void open(const QString &address);

    static UrlOpener &current();
    // Installs the opener in use; null restores the platform's. Not owned.
    static void install(UrlOpener *opener);
};
