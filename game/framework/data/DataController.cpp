/*
 * Keeps a score and its record in the prefs store with no copy in memory, so every read goes back
 * to the store.
 */
#include "game/framework/data/DataController.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/scene/Registry.h"
#include "engine/store/Prefs.h"

using namespace Platform;

namespace KestrelCore::Data {

Ref<DataController> DataController::instance;

void DataController::Awake() {
    if (!instance) instance = this;
}

int DataController::Score() const { return GetInt(DATA_SCORE); }

void DataController::Score(int value) {
    SaveInt(DATA_SCORE, std::max(value, 0));
    const int score = Score();
    const int highscore = Highscore();
    // With a high score of 50, setting 70 stores 70 in both entries; setting -5 stores a score of
    // 0 and leaves the 50.
    if (score > highscore) SaveInt(DATA_HIGHSCORE, score);
}

int DataController::Highscore() const { return GetInt(DATA_HIGHSCORE); }

int DataController::GetInt(std::string_view _data) const { return Prefs::GetInt(_data, DEFAULT_INT); }

void DataController::SaveInt(std::string_view _data, int _value) { Prefs::SetInt(_data, _value); }

SG_REGISTER_COMPONENT_AS(DataController, "DataController", [](auto& t) {
    // The cast picks the setter, since the getter is also named Score.
    t.Op("Score", static_cast<void (DataController::*)(int)>(&DataController::Score));
});

}  // namespace KestrelCore::Data
