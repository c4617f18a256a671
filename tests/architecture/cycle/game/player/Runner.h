#pragma once
#include "game/timers/Clock.h"
