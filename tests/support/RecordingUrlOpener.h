#pragma once

#include "ui/desktop/UrlOpener.h"

#include <QStringList>

// An opener that only remembers the addresses handed to it, as taken by a
// program or, with programSetUp false, refused as on a desktop without one.
// While it exists it is the program's UrlOpener.
class RecordingUrlOpener : public UrlOpener
{
public:
    RecordingUrlOpener();
    ~RecordingUrlOpener() override;

    QStringList addresses;
    bool programSetUp = true;

protected:
    bool launch(const QString &address) override;
};
