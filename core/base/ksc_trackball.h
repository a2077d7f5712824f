// Virtual trackball: maps window mouse positions onto a sphere centred in the window (or a sphere
// joined to a hyperbolic sheet) and gives the rotation between two mapped points.
#pragma once

#include "base/ksc_quat.h"
#include "base/ksc_vec.h"

namespace ksc {

class Trackball {
public:
    Trackball();
    Trackball(float radius, int width, int height);
    ~Trackball();
    Trackball(const Trackball& other);
    Trackball& operator=(const Trackball& other);

    // Keeps the mapping mode.
    void set(float radius, int width, int height);
    void setScreenSize(int width, int height);

    // Keep a centred coordinate one pixel inside the window.
    float clampX(float x) const;
    float clampY(float y) const;

    // (0, 0, 0) while the radius, the width or the height is 0. Window y grows downward.
    vec3 getVector(int x, int y) const;
    vec3 getUnitVector(int x, int y) const;
    // Centred coordinates (y up). Arc: the distance from the centre is laid along the sphere as an
    // arc length. Project: a sphere joined to a hyperbolic sheet beyond r^2 / 2.
    vec3 getVectorWithArc(float x, float y) const;
    vec3 getVectorWithProject(float x, float y) const;
    // The rotation turning the point of (x2, y2) onto the point of (x1, y1).
    quat getRotationQuaternion(int x1, int y1, int x2, int y2) const;

    void printSelf() const;

private:
    struct TrackballData;
    TrackballData* _data;
};

} // namespace ksc
