/*
 * Turns window pixels into points on a virtual sphere, and a pair of pixels into a rotation.
 * getVector centres the pixel, flips y and picks the mapping by mode; getUnitVector normalises the
 * result, and getRotationQuaternion builds on two such unit vectors. The half sizes are derived
 * from the window size, so both change together in setScreenSize.
 */
#include "base/ksc_trackball.h"

#include <cmath>
#include <iostream>

namespace ksc {

struct Trackball::TrackballData {
    float radius = 0.0f;
    int width = 0;
    int height = 0;
    float half_width = 0.0f;
    float half_height = 0.0f;
    int mode = 0; // 0 arc mapping, 1 projection mapping
};

Trackball::Trackball() : _data(new TrackballData) {}

Trackball::Trackball(float radius, int width, int height) : _data(new TrackballData) {
    set(radius, width, height);
    _data->mode = 0;
}

Trackball::~Trackball() {
    delete _data;
}

// Copies the record itself, not the pointer, since each Trackball deletes its own.
Trackball::Trackball(const Trackball& other) : _data(new TrackballData(*other._data)) {}

Trackball& Trackball::operator=(const Trackball& other) {
    *_data = *other._data;
    return *this;
}

void Trackball::set(float radius, int width, int height) {
    _data->radius = radius;
    setScreenSize(width, height);
}

void Trackball::setScreenSize(int width, int height) {
    _data->width = width;
    _data->height = height;
    _data->half_width = (float)width * 0.5f;
    _data->half_height = (float)height * 0.5f;
}

// With a half width of 400, an x of 400 or more becomes 399 and one of -400 or less becomes -399.
float Trackball::clampX(float x) const {
    const float h = _data->half_width;
    if (x <= -h) return 1.0f - h;
    if (x >= h) return h - 1.0f;
    return x;
}

float Trackball::clampY(float y) const {
    const float h = _data->half_height;
    if (y <= -h) return 1.0f - h;
    if (y >= h) return h - 1.0f;
    return y;
}

vec3 Trackball::getVector(int x, int y) const {
    const TrackballData* d = _data;
    // Both mappings need a radius above 0: the arc one divides by it.
    if (d->radius == 0.0f || d->width == 0 || d->height == 0) return vec3(0.0f, 0.0f, 0.0f);
    const float mx = (float)x - d->half_width;
    // In a window 600 high, row 0 becomes 300 and row 600 becomes -300.
    const float my = d->half_height - (float)y;
    return d->mode == 1 ? getVectorWithProject(mx, my) : getVectorWithArc(mx, my);
}

vec3 Trackball::getUnitVector(int x, int y) const {
    vec3 v = getVector(x, y);
    v.normalize();
    return v;
}

vec3 Trackball::getVectorWithArc(float x, float y) const {
    const float r = _data->radius;
    const float arc = sqrtf(x * x + y * y);
    // Arc length over radius is the angle from the z axis in radians. With radius 100, the point
    // (100, 0) gives angle 1 and maps to about (84.1, 0, 54.0); the centre maps to (0, 0, 100).
    const float a = arc / r;
    const float b = atan2f(y, x);
    return vec3(r * sinf(a) * cosf(b), r * sinf(a) * sinf(b), r * cosf(a));
}

vec3 Trackball::getVectorWithProject(float x, float y) const {
    const float r2 = _data->radius * _data->radius;
    const float d = x * x + y * y;
    // Both formulas give the same z at the seam: for radius 100 and d = 5000, each yields about
    // 70.7.
    if (d <= r2 * 0.5f) return vec3(x, y, sqrtf(r2 - d));
    const float z = (r2 * 0.5f) / sqrtf(d);
    if (x == 0.0f) {
        // Beyond the seam, z comes from the sheet and x and y are shortened so that the result
        // still has length r. The vertical case is apart because the slope below divides by x.
        const float v = sqrtf(r2 - z * z);
        return vec3(0.0f, y < 0.0f ? -v : v, z);
    }
    const float k = y / x;
    // For radius 100 and the point (200, 0), z is 25 and nx about 96.8. The root loses the sign of
    // x, restored next; y gets its own through k * nx.
    float nx = sqrtf((r2 - z * z) / (k * k + 1.0f));
    if (x < 0.0f) nx = -nx;
    return vec3(nx, k * nx, z);
}

quat Trackball::getRotationQuaternion(int x1, int y1, int x2, int y2) const {
    const vec3 a = getUnitVector(x2, y2);
    const vec3 b = getUnitVector(x1, y1);
    quat q;
    q.from_vector_rotation(vec4(a.x, a.y, a.z, 0.0f), vec4(b.x, b.y, b.z, 0.0f));
    return q;
}

void Trackball::printSelf() const {
    std::cout << "===== Trackball =====\n"
              << "     Radius: " << _data->radius << "\n"
              << "Screen Size: (" << _data->width << ", " << _data->height << ")\n"
              << "       Mode: " << (_data->mode ? "PROJECT\n" : "ARC\n") << "\n"
              << std::flush;
}

} // namespace ksc
