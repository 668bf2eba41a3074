/*
 * Sends addresses through the installed opener, or with none installed through a static base
 * opener that hands them unchanged to QDesktopServices.
 */
#include "UrlOpener.h"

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
    QDesktopServices::openUrl(QUrl(address));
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
