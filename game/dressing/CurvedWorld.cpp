/*
 * Looks up two shader property ids on enable and publishes the bend and the distance under them
 * each Update, so a changed field takes effect at the next one.
 */
#include "game/dressing/CurvedWorld.h"

#include "engine/scene/Registry.h"
#include "engine/render/Rendering.h"

using namespace Platform;

void CurvedWorld::OnEnable() {
    CurvatureID = Shader::PropertyToID("_Curvature");
    DistanceID = Shader::PropertyToID("_Distance");
}

void CurvedWorld::Update() {
    // The default bend of 0.5 over 1000 gives 0.0005.
    const Vec3 c = CurvatureScaleUnit == 0.f ? Curvature : Curvature / CurvatureScaleUnit;
    Shader::SetGlobalVector(CurvatureID, Vec4(c, 0.f));
    Shader::SetGlobalFloat(DistanceID, Distance);
}

SG_REGISTER_COMPONENT(CurvedWorld, [](auto& t) {
    t.Field("Curvature", &CurvedWorld::Curvature);
    t.Field("Distance", &CurvedWorld::Distance);
    t.Field("CurvatureScaleUnit", &CurvedWorld::CurvatureScaleUnit);
});
