#pragma once

#include "core/one/One.h"

#include <QString>
