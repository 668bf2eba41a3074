/*
 * Installed as the UrlOpener for its lifetime. Each launch records the address and returns
 * programSetUp as its success.
 */
#include "RecordingUrlOpener.h"

RecordingUrlOpener::RecordingUrlOpener()
{
    UrlOpener::install(this);
}

RecordingUrlOpener::~RecordingUrlOpener()
{
    UrlOpener::install(nullptr);
}

bool RecordingUrlOpener::launch(const QString &address)
{
    addresses.append(address);
    return programSetUp;
}
