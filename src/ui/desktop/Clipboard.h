#pragma once

#include <QString>

// The system clipboard, written as text. Tests install their own to record what
// is copied.
class Clipboard
{
public:
    virtual ~Clipboard() = default;

    virtual void setText(const QString &text);

    static Clipboard &current();
    // Installs the clipboard in use; null restores the system's. Not owned.
    static void install(Clipboard *clipboard);
};
