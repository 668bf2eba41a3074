#include "RecordingUrlOpener.h"

RecordingUrlOpener::RecordingUrlOpener()
{
    UrlOpener::install(this);
}

RecordingUrlOpener::~RecordingUrlOpener()
{
    UrlOpener::install(nullptr);
}

void RecordingUrlOpener::open(const QString &address)
{
    addresses.append(address);
}
