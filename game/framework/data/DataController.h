#pragma once
// The framework's stored data: a score and a high score kept in the prefs store. Setting the score
// never stores it below 0 and raises the high score whenever the score goes above it.
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"

namespace KestrelCore::Data {

class DataController : public Platform::Component {
public:
    static constexpr std::string_view DATA_SCORE = "score";
    static constexpr std::string_view DATA_HIGHSCORE = "highscore";
    static constexpr int DEFAULT_INT = 0;  // read for a key that holds nothing

    // The registered controller; the first one created while the slot is empty.
    static Platform::Ref<DataController> instance;

    int Score() const;
    void Score(int value);
    // Written only through Score.
    int Highscore() const;

    void Awake() override;

private:
    int GetInt(std::string_view _data) const;
    void SaveInt(std::string_view _data, int _value);
};

}  // namespace KestrelCore::Data
