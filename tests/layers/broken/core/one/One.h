#pragma once

// A core header that includes a window, a widget and a folder that includes it back.
#include "core/two/Two.h"
#include "ui/one/Window.h"

#include <QWidget>
