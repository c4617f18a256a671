#pragma once
// Feeds the world-bending shaders: every frame it sets the global shader vector "_Curvature"
// (the authored bend scaled down by `CurvatureScaleUnit`) and the global float "_Distance".
#include "engine/core/Component.h"
#include "engine/core/Math.h"

class CurvedWorld : public Platform::Component {
public:
    // ---- authored -------------------------------------------------------------------------
    Platform::Vec3 Curvature{0.f, 0.5f, 0.f};  // bend per axis, in units of 1 / CurvatureScaleUnit
    float Distance = 0.f;                        // handed to the shaders unchanged
    float CurvatureScaleUnit = 1000.f;           // divisor of Curvature; 0: no division

    // ---- state ---------------------------------------------------------------------------
    int CurvatureID = 0;  // handle of "_Curvature"
    int DistanceID = 0;   // handle of "_Distance"

    void OnEnable() override;
    void Update() override;
};
