/*
 * Holds the parts of the drawable components that need more than a header: reading a sprite path,
 * joining the renderer's draw lists, the rectangle used for hits, and the colour channels for
 * animation. An animation looks a channel up by name once and then reads or writes it by number.
 */
#include "engine/ui/Graphics.h"

#include "engine/core/Engine.h"
#include "engine/render/internal/RenderState.h"
#include "engine/scene/SceneData.h"

namespace Platform {

// ---- sprites --------------------------------------------------------------------

void FieldTraits<Sprite>::Read(Sprite& v, const FieldValue& j, const ReadContext&) {
    std::string path;
    if (!FieldRead::AssetPath(path, j, "a sprite path text or null")) {
        v = Sprite();
        return;
    }
    // Checked only against a folder on disk: in-memory libraries of tests carry no images.
    if (Engine::HasCurrent())
        if (SceneLibrary* lib = Engine::Current().Library(); lib && !lib->AssetsDir().empty() && !lib->Exists(path))
            throw FieldError("no sprite '" + path + "' in the assets folder");
    v = Sprite(path);
}

// ---- animated colour channels -----------------------------------------------------------------------

void WorldText::OnEnable() {
    // A WorldText is not a Graphic on a canvas, so it enters the draw list itself; OnDisable must
    // leave the same list.
    DrawLists& d = RenderState::Current().draws;
    d.Join<Component>(d.quads, this);
}
void WorldText::OnDisable() {
    DrawLists& d = RenderState::Current().draws;
    d.Leave<Component>(d.quads, this);
}

Rect Graphic::LocalRect() const {
    if (const RectTransform* rt = rectTransform()) return rt->LocalRect();
    return DefaultRect();
}

bool Graphic::ContainsScreenPoint(Vec2 p) const {
    if (const RectTransform* rt = rectTransform()) return rt->ContainsScreenPoint(p);
    // DefaultRect is virtual: a Text without a RectTransform is hit in 160 by 30 units, other
    // graphics by default in 100 by 100.
    return ScreenPointInRect(transform(), DefaultRect(), p);
}

// The numbers must match the two switches below. Those treat every number except 0, 1 and 2 as
// alpha, so a caller has to check for -1 first.
int Graphic::FindAnimatedFloat(std::string_view name) const {
    if (name == "alpha" || name == "color.a") return 3;
    if (name == "color.r") return 0;
    if (name == "color.g") return 1;
    if (name == "color.b") return 2;
    return -1;
}

float Graphic::GetAnimatedFloat(int channel) const {
    switch (channel) {
        case 0: return color.r;
        case 1: return color.g;
        case 2: return color.b;
        default: return color.a;
    }
}

void Graphic::SetAnimatedFloat(int channel, float value) {
    switch (channel) {
        case 0: color.r = value; break;
        case 1: color.g = value; break;
        case 2: color.b = value; break;
        default: color.a = value; break;
    }
}

}  // namespace Platform
