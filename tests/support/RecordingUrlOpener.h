#pragma once

#include "ui/shell/UrlOpener.h"

#include <QStringList>

// An opener that only remembers the addresses handed to it. While it exists it
// is the program's UrlOpener.
class RecordingUrlOpener : public UrlOpener
{
public:
    RecordingUrlOpener();
    ~RecordingUrlOpener() override;

    void open(const QString &address) override;

    QStringList addresses;
};
