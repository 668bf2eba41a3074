/*
 * Keeps each registered link in a function-local static, made on first use and living until exit.
 * Calling a link that was never registered does nothing.
 */
#include "SyncLinks.h"

namespace {

std::function<SearchWindowLink *()> &searchLink()
{
    static std::function<SearchWindowLink *()> link;
    return link;
}

std::function<void()> &setupNext()
{
    static std::function<void()> enable;
    return enable;
}

} // namespace

void SyncLinks::setSearchWindow(std::function<SearchWindowLink *()> link)
{
    searchLink() = std::move(link);
}

SearchWindowLink *SyncLinks::searchWindow()
{
    // Null when no link is registered.
    return searchLink() ? searchLink()() : nullptr;
}

void SyncLinks::setEnableSetupNext(std::function<void()> enable)
{
    setupNext() = std::move(enable);
}

void SyncLinks::enableSetupNext()
{
    if (setupNext())
        setupNext()();
}
