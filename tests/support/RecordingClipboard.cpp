/*
 * Keeps each text set in texts, and is installed as the Clipboard from construction until
 * destruction.
 */
#include "RecordingClipboard.h"

RecordingClipboard::RecordingClipboard()
{
    Clipboard::install(this);
}

RecordingClipboard::~RecordingClipboard()
{
    Clipboard::install(nullptr);
}

void RecordingClipboard::setText(const QString &text)
{
    texts.append(text);
}
