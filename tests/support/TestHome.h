#pragma once

#include <QTemporaryDir>

// Sets up a private HOME for the process before any Qt object exists.
struct TestHome
{
    TestHome();
    QTemporaryDir dir;
};
