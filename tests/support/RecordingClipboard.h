#pragma once

#include "ui/desktop/Clipboard.h"

#include <QStringList>

// A clipboard that remembers every text put on it. While it exists it is the
// program's Clipboard.
class RecordingClipboard : public Clipboard
{
public:
    RecordingClipboard();
    ~RecordingClipboard() override;

    void setText(const QString &text) override;

    QStringList texts;
};
