#pragma once
// The run-progress bar on the play screen: how far the player's runner has come along the course,
// measured along a chain of waypoints from the start (first) to the finish (last). The bar moves on
// to the next segment once the runner's straight-line distance from the current waypoint comes
// within one unit of the segment's length.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"

namespace Platform {
class Image;
}

class PlayerProgress : public Platform::Component {
public:
    // Authored: the bar's fill image and the waypoints, start first.
    Platform::Ref<Platform::Image> progressBar;
    std::vector<Platform::ObjRef> progressPoint;
    // Length of the whole chain.
    float levelDistance{};
    // The runner (the object with the player controller), found before the first frame.
    Platform::ObjRef player;
    // Runner's distance from the current waypoint.
    float lastPointDis{};
    // Length of the current segment (waypoint counter to counter + 1).
    float nextLastPointDis{};
    // Summed length of the segments completed.
    float distance{};
    // Index of the current waypoint.
    int counter{};

    void Start() override;
    void Update() override;

private:
    // Straight-line distance between two waypoints (0 when one of them is gone).
    float PointDistance(int a, int b) const;
};
