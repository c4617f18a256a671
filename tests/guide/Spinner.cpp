// tests/guide/Spinner.cpp
#include "guide/Spinner.h"

#include <cmath>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/scene/Registry.h"
#include "engine/ui/Graphics.h"

// Each update turns the pivot, or the spinner's own object without one, by rate times frame time,
// and writes the whole turns made to the label if there is one.
void Spinner::Update() {
    const float step = degreesPerSecond * Platform::Time::DeltaTime();
    Platform::GameObject& turned = pivot ? *pivot : gameObject();
    turned.transform().Rotate({0.f, step, 0.f});
    m_turned += std::abs(step);
    // The cast cuts the fraction off: 810 degrees are 2.25 turns and show as "2".
    if (Platform::Text* text = label.Get()) text->text = std::to_string(static_cast<int>(m_turned / 360.f));
}

SG_REGISTER_COMPONENT(Spinner, [](auto& t) {
    t.Field("degreesPerSecond", &Spinner::degreesPerSecond);
    t.Field("pivot", &Spinner::pivot);
    t.Field("label", &Spinner::label);
    t.Op("Reverse", &Spinner::Reverse);
});
