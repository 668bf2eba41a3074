#pragma once

#include "TestApp.h"

// The application object of the running test, as each test reaches it.
inline TestApp *app()
{
    return TestApp::instance();
}
