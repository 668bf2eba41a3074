#pragma once

// Three folders that include each other around a circle.
#include "core/four/Four.h"
