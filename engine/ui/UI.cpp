/*
 * Describes the UI components to the registry, so that scene data can name their fields, enum
 * values and operations. The enums are registered first, then each component with its fields and
 * the operations that events can call. Most fields are plain member pointers, which means that
 * reading one stores the value without running any setter. The anchored position is the exception
 * and gets its own read and copy functions. The strings are the names scene data uses, so renaming
 * one breaks the scenes that contain it.
 */
#include "engine/ui/UI.h"

namespace Platform {

// ---- registration ----------------------------------------------------------------------------------------

namespace {
// Adds the fields Image and Text inherit from Graphic. Graphic is not registered here itself, so a
// new graphic type must call this in its own registration.
template <class B>
void DescribeGraphic(B& t) {
    t.Field("color", &Graphic::color);
    t.Field("raycastTarget", &Graphic::raycastTarget);
}
}  // namespace

void RegisterUIComponents() {
    Registry::Enum<ImageType>({{"Simple", ImageType::Simple}, {"Filled", ImageType::Filled}});
    Registry::Enum<FillMethod>({{"Horizontal", FillMethod::Horizontal},
                                {"Vertical", FillMethod::Vertical},
                                {"Radial360", FillMethod::Radial360}});
    // One enum serves all three fill methods; which origins suit which method is noted at its
    // declaration.
    Registry::Enum<FillOrigin>({{"Left", FillOrigin::Left},
                                {"Right", FillOrigin::Right},
                                {"Bottom", FillOrigin::Bottom},
                                {"Top", FillOrigin::Top}});
    Registry::Enum<TextAnchor>({{"UpperLeft", TextAnchor::UpperLeft},
                                {"UpperCenter", TextAnchor::UpperCenter},
                                {"UpperRight", TextAnchor::UpperRight},
                                {"MiddleLeft", TextAnchor::MiddleLeft},
                                {"MiddleCenter", TextAnchor::MiddleCenter},
                                {"MiddleRight", TextAnchor::MiddleRight},
                                {"LowerLeft", TextAnchor::LowerLeft},
                                {"LowerCenter", TextAnchor::LowerCenter},
                                {"LowerRight", TextAnchor::LowerRight}});
    Registry::Enum<ScreenMatchMode>({{"MatchWidthOrHeight", ScreenMatchMode::MatchWidthOrHeight},
                                     {"Expand", ScreenMatchMode::Expand}});
    Registry::Enum<FontStyle>({{"Normal", FontStyle::Normal},
                               {"Bold", FontStyle::Bold},
                               {"Italic", FontStyle::Italic},
                               {"BoldItalic", FontStyle::BoldItalic}});

    SG_REGISTER_COMPONENT(Canvas, [](auto& t) {
        t.Field("referenceResolution", &Canvas::referenceResolution);
        t.Field("screenMatchMode", &Canvas::screenMatchMode);
        t.Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight);
        t.Field("sortingOrder", &Canvas::sortingOrder);
    });
    SG_REGISTER_COMPONENT(RectTransform, [](auto& t) {
        t.Field("anchorMin", &RectTransform::anchorMin);
        t.Field("anchorMax", &RectTransform::anchorMax);
        t.Field("pivot", &RectTransform::pivot);
        t.Field("sizeDelta", &RectTransform::sizeDelta);
    });
    // The anchored position also notes where the transform was when it was read (see Sync).
    if (auto* info = const_cast<TypeInfo*>(Registry::Find(typeid(RectTransform))); info && !info->FindField("anchoredPosition"))
        info->fields.push_back(
            {"anchoredPosition",
             [](Component& c, const FieldValue& j, const ReadContext& ctx) {
                 auto& rt = static_cast<RectTransform&>(c);
                 Vec2 v;
                 // Parsed into a local first, so both members are set together only after the read
                 // has returned.
                 FieldTraits<Vec2>::Read(v, j, ctx);
                 rt.m_authoredAnchored = v;
                 // Taken from the transform as it stands at this moment, so the value depends on
                 // whether the local position was set before this field is read.
                 rt.m_localAtRead = rt.transform().LocalPosition();
             },
             [](const Component& s, Component& d, const CloneMap&) {
                 auto& src = static_cast<const RectTransform&>(s);
                 auto& dst = static_cast<RectTransform&>(d);
                 // Both values are copied as a pair. Taking the local position from the copy's own
                 // transform instead would break the link between the authored value and the place
                 // it was read at.
                 dst.m_authoredAnchored = src.m_authoredAnchored;
                 dst.m_localAtRead = src.m_localAtRead;
             },
             {},
             {}});
    SG_REGISTER_COMPONENT(Image, [](auto& t) {
        DescribeGraphic(t);
        t.Field("sprite", &Image::sprite);
        t.Field("type", &Image::type);
        t.Field("fillMethod", &Image::fillMethod);
        t.Field("fillOrigin", &Image::fillOrigin);
        t.Field("fillClockwise", &Image::fillClockwise);
        // Bound to the private member, so the clamping setter is bypassed; the getter clamps
        // instead, and an authored 1.5 is reported as 1.
        t.Field("fillAmount", &Image::m_fillAmount);
        t.Field("preserveAspect", &Image::preserveAspect);
    });
    SG_REGISTER_COMPONENT(Text, [](auto& t) {
        DescribeGraphic(t);
        t.Field("text", &Text::text);
        t.Field("fontSize", &Text::fontSize);
        t.Field("alignment", &Text::alignment);
        t.Field("fontStyle", &Text::fontStyle);
        t.Field("wrap", &Text::wrap);
    });
    // Not a Graphic, so it lists its own colour and has no raycastTarget.
    SG_REGISTER_COMPONENT(WorldText, [](auto& t) {
        t.Field("text", &WorldText::text);
        t.Field("size", &WorldText::size);
        t.Field("color", &WorldText::color);
        t.Field("alignment", &WorldText::alignment);
    });
    SG_REGISTER_COMPONENT(Button, [](auto& t) {
        t.Field("onClick", &Button::onClick);
        t.Field("interactable", &Button::interactable);
        t.Field("submit", &Button::submit);
        t.Field("cancel", &Button::cancel);
        t.Op("Press", &Button::Press);
    });
    SG_REGISTER_COMPONENT(ToggleGroup, [](auto& t) {
        t.Field("allowSwitchOff", &ToggleGroup::allowSwitchOff);
        // The cast picks the overload without arguments, which switches the toggles off with
        // callbacks.
        t.Op("SetAllTogglesOff", static_cast<void (ToggleGroup::*)()>(&ToggleGroup::SetAllTogglesOff));
    });
    SG_REGISTER_COMPONENT(Toggle, [](auto& t) {
        // Written straight to the member: loading a toggle's state neither fires onValueChanged
        // nor notifies its group at that point.
        t.Field("isOn", &Toggle::m_isOn);
        t.Field("onValueChanged", &Toggle::onValueChanged);
        t.Field("interactable", &Toggle::interactable);
        t.Field("group", &Toggle::m_group);
        t.Field("graphic", &Toggle::graphic);
        // IsOn is both getter and setter; the cast picks the setter. As it takes a bool, another
        // toggle's event can pass its new value on to it.
        t.Op("IsOn", static_cast<void (Toggle::*)(bool)>(&Toggle::IsOn));
    });
}

}  // namespace Platform
