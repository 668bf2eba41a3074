#pragma once

#include "core/five/Five.h"
