/*
 * Copies go through current(), which returns the installed Clipboard when one is set and otherwise
 * a function-static one writing text to the application clipboard.
 */
#include "Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

Clipboard *&installed()
{
    static Clipboard *instance = nullptr;
    return instance;
}

} // namespace

void Clipboard::setText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

Clipboard &Clipboard::current()
{
    static Clipboard system;
    return installed() ? *installed() : system;
}

void Clipboard::install(Clipboard *clipboard)
{
    installed() = clipboard;
}
