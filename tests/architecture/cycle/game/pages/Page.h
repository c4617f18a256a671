#pragma once
#include "game/level/Level.h"
