#include "outside/mathlib.h"
#include <gtest/gtest.h>
