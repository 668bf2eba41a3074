#pragma once

#include <QString>

// Hands web and mail addresses to the user's default browser or mail program.
// The running program uses the platform's; tests install their own to record
// the addresses, and to refuse them as a desktop without such a program does.
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;

    // Opens the address as given: nothing is encoded here. When no program
    // takes it, a message box says so and names the address, to be copied by
    // hand. An address that is not an absolute, valid address is not handed
    // over at all (the platform would pass it on as an empty one): the box
    // names it just the same. An empty address is handed over as it is.
    void open(const QString &address);

    // True for an address that can be handed over: valid and absolute.
    static bool CanHandOver(const QString &address);

    // What the user is told when no program took the address.
    static QString NoProgramMessage(const QString &address);
    // What the user is told of an address that could not be handed over.
    static QString InvalidAddressMessage(const QString &address);
    // Tells the user that no program took the address, in a message box that
    // names it; nothing for an empty address. Also for a refusal that comes
    // after the address was handed over (see DesktopUrlHandler).
    static void NotOpened(const QString &address);

    static UrlOpener &current();
    // Installs the opener in use; null restores the platform's. Not owned.
    static void install(UrlOpener *opener);

protected:
    // Hands the address to the program set up for its kind; false when none took
    // it. The platform's call: where the desktop tells only later whether it
    // opened the address, the program's handler of the scheme tells the user.
    virtual bool launch(const QString &address);
};
