#pragma once

#include "CoreTestHooks.h"

#include <QString>

// The core's hooks (see CoreTestHooks) and the windows' own: the pictures'
// folder. (Message boxes, opened addresses and the clipboard are recorded and
// put back by WindowTesting::RecordedSeams and the Recording* seams.)
class TestHooks : public CoreTestHooks
{
public:
    TestHooks();
    ~TestHooks();

    // Where the named pictures are read from; empty: the program's resources.
    void setPicturesFolder(const QString &folder);

private:
    QString m_picturesFolder;
};
