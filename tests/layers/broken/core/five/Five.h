#pragma once

#include "core/three/Three.h"
