#pragma once
// The walk of a student crossing the course: back and forth between where it stands and a point
// `forwordDistance` ahead of it, at a steady speed, turning to face the way it walks at each end.
// Students pay no attention to the lights; they walk through green and red alike.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

class StudentsMovement : public Platform::Component {
public:
    // Length of the walk along the student's forward direction as placed.
    float forwordDistance{};
    // Walking speed in world units per second (the largest step per second toward the target).
    float duration{};
    // Target in pathLine: 0 the far end, 1 the starting point.
    int posIndex = 0;
    // The two ends of the walk, built before the first frame.
    std::vector<Platform::Vec3> pathLine;
    // While true the student stands still.
    bool stop = false;

    // Stops the walk.
    void Stop();

    void Start() override;
    void Update() override;
    // Debug shapes only: the walk, as a red line two units above the ground.
    void OnDrawGizmos() override;

private:
    // One frame of walking.
    void Move();
    // Turns to face the current target.
    void FaceTarget();
};
