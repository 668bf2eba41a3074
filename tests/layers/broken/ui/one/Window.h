#pragma once

// A window that includes the composition root.
#include "app/Flow.h"
