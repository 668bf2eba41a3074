#pragma once

#include <functional>

class SearchWindowLink;

// Where the sync finds the windows it drives. The program registers them at
// start-up; tests may register their own. Unregistered links are absent.
class SyncLinks
{
public:
    // The search window's side; the function may create the window on first use.
    static void setSearchWindow(std::function<SearchWindowLink *()> link);
    static SearchWindowLink *searchWindow();

    // Enables the setup assistant's "Next" button on its API page.
    static void setEnableSetupNext(std::function<void()> enable);
    static void enableSetupNext();
};
