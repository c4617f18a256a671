#pragma once
#include "game/player/Runner.h"
