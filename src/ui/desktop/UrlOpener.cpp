/*
 * Opens an address through current(): an installed opener, or else a function-static one that uses
 * QDesktopServices. open() refuses a non-empty address that is invalid or relative with a message
 * naming it. Otherwise it calls the virtual launch(), and on refusal calls NotOpened().
 * NotOpened() builds NoProgramMessage from the scheme and shows it through Dialogs::current().
 */
#include "UrlOpener.h"

#include "Dialogs.h"

#include <QDesktopServices>
#include <QUrl>

namespace {

UrlOpener *&installed()
{
    static UrlOpener *instance = nullptr;
    return instance;
}

} // namespace

void UrlOpener::open(const QString &address)
{
    if (!address.isEmpty() && !CanHandOver(address)) {
        Dialogs::current().message(InvalidAddressMessage(address));
        return;
    }
    if (!launch(address))
        NotOpened(address);
}

bool UrlOpener::CanHandOver(const QString &address)
{
    const QUrl url(address);
    return url.isValid() && !url.isRelative();
}

QString UrlOpener::InvalidAddressMessage(const QString &address)
{
    return QStringLiteral("This address is not valid, so it could not be opened. The address, to copy by hand:\n\n")
        + address;
}

void UrlOpener::NotOpened(const QString &address)
{
    if (!address.isEmpty())
        Dialogs::current().message(NoProgramMessage(address));
}

QString UrlOpener::NoProgramMessage(const QString &address)
{
    const QString scheme = address.section(QLatin1Char(':'), 0, 0).toLower();
    QString text;
    QString shown = address;
    if (scheme == QLatin1String("mailto")) {
        text = QStringLiteral("No e-mail program is set up on this computer, so the message could not be started.");
        // The recipient, without the link's own parts.
        shown = address.mid(int(scheme.size()) + 1).section(QLatin1Char('?'), 0, 0);
    } else if (scheme == QLatin1String("https") || scheme == QLatin1String("http")) {
        text = QStringLiteral("No web browser is set up on this computer, so the page could not be opened.");
    } else {
        text = QStringLiteral("No program is set up on this computer to open this kind of address.");
    }
    // A bare "mailto:" leaves no recipient, so only the sentence is shown.
    if (shown.isEmpty())
        return text;
    return text + QStringLiteral(" The address, to copy by hand:\n\n") + shown;
}

bool UrlOpener::launch(const QString &address)
{
    return QDesktopServices::openUrl(QUrl(address));
}

UrlOpener &UrlOpener::current()
{
    static UrlOpener platform;
    return installed() ? *installed() : platform;
}

void UrlOpener::install(UrlOpener *opener)
{
    installed() = opener;
}
