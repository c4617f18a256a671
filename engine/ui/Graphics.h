#pragma once
// What a canvas draws: images (sprites or plain rectangles, optionally filled part way), screen
// texts, and texts on scene objects in the world. Nothing here draws: the renderer reads these
// components.
#include <string>
#include <string_view>

#include "engine/animation/AnimatedProperties.h"
#include "engine/ui/Canvas.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/scene/Registry.h"

namespace Platform {

// A named image of the assets folder ("sprites/lock.png"); the renderer loads it. Empty: none.
struct Sprite {
    std::string path;
    Sprite() = default;
    explicit Sprite(std::string p) : path(std::move(p)) {}
    explicit operator bool() const { return !path.empty(); }
    friend bool operator==(const Sprite&, const Sprite&) = default;
};

template <>
struct FieldTraits<Sprite> {
    // A path text or null; a library on disk must hold the file.
    static void Read(Sprite& v, const FieldValue& j, const ReadContext&);
    static void Copy(const Sprite& s, Sprite& d, const CloneMap&) { d = s; }
};

// The base of everything drawn on a canvas: a colour and whether it takes pointer hits.
// The base of everything drawn on the canvas. Its colour channels ("alpha", "color.r", ...) can
// be keyframed by animation clips, so a page can fade in and out.
class Graphic : public Component, public AnimatedProperties {
public:
    Color color;
    bool raycastTarget = true;
    RectTransform* rectTransform() const { return GetComponent<RectTransform>(); }
    // The rectangle it is drawn in and takes pointer hits in, in its transform's local units: its
    // RectTransform's, or without one a default rectangle around its object (DefaultRect). The
    // renderer and the event system both ask here, so what is drawn is what can be clicked.
    Rect LocalRect() const;
    // Whether a screen point falls on that rectangle.
    bool ContainsScreenPoint(Vec2 p) const;

    int FindAnimatedFloat(std::string_view name) const override;
    float GetAnimatedFloat(int channel) const override;
    void SetAnimatedFloat(int channel, float value) override;

    // Whether it is drawn. A toggle that is off (and enabled) switches the graphic that shows its
    // on state out of the picture; switched out, it still takes pointer presses as before.
    bool Shown() const { return m_switchedOut == 0; }

protected:
    // The rectangle of a graphic without a RectTransform, centred on its object.
    virtual Rect DefaultRect() const { return {-50.f, -50.f, 100.f, 100.f}; }

private:
    friend class Toggle;
    int m_switchedOut = 0;  // enabled toggles, off, whose on state this graphic shows
};

enum class ImageType { Simple, Filled };
enum class FillMethod { Horizontal, Vertical, Radial360 };
// Where a fill starts: Horizontal Left/Right, Vertical Bottom/Top, Radial360 Bottom/Right/Top/Left.
enum class FillOrigin { Left, Right, Bottom, Top };

// A UI image: a sprite (or a plain rectangle when none) tinted by `color`; a Filled image shows
// the part `FillAmount()` of itself, from its fill origin.
class Image : public Graphic {
public:
    Sprite sprite;
    ImageType type = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    FillOrigin fillOrigin = FillOrigin::Left;
    bool fillClockwise = true;
    bool preserveAspect = false;

    float FillAmount() const { return Math::Clamp01(m_fillAmount); }
    void FillAmount(float v) { m_fillAmount = Math::Clamp01(v); }

private:
    friend void RegisterUIComponents();
    float m_fillAmount = 1.f;
};

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight,
                        LowerLeft, LowerCenter, LowerRight };
enum class FontStyle { Normal, Bold, Italic, BoldItalic };

// A screen text in the canvas, laid out inside its layout rectangle.
class Text : public Graphic {
public:
    std::string text;
    int fontSize = 36;
    TextAnchor alignment = TextAnchor::MiddleCenter;
    FontStyle fontStyle = FontStyle::Normal;
    bool wrap = true;

protected:
    // One line of a default-sized text.
    Rect DefaultRect() const override { return {-80.f, -15.f, 160.f, 30.f}; }
};

// A text on a scene object in the world, facing the object's forward axis; `size` is the height of
// one line in world units.
class WorldText : public Component {
public:
    std::string text;
    float size = 1.f;
    Color color;
    TextAnchor alignment = TextAnchor::MiddleCenter;

    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace Platform
