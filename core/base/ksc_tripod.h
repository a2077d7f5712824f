// The local frame of an object: position, orientation, scale and the transform composed from them.
#pragma once

#include "base/ksc_mat4.h"
#include "base/ksc_quat.h"
#include "base/ksc_vec.h"

#include <atomic>

namespace ksc {

// Order of the factors of the local transform; the rightmost factor acts on a vertex first.
enum TRANSFORM_ORDER : int {
    TRANSFORM_ORDER_TRS = 0, // T·R·S
    TRANSFORM_ORDER_RTS = 1, // R·T·S
    TRANSFORM_ORDER_TSR = 2, // T·S·R
    TRANSFORM_ORDER_RST = 3, // R·S·T
};

// The translation, rotation and scale composed in that order; the identity for any other order.
mat4 transform_in_order(int order, const mat4& T, const mat4& R, const mat4& S);

// The transform is rebuilt lazily: setters mark it stale and the getters rebuild. A transform set from
// outside stays in force until a setter marks the frame stale again; the rebuild then keeps only its
// translation and rotation.
//
// Windows that share an object set and read its frame from their own threads: every operation runs
// under the tripod's lock and the getters hand out copies, so a reader gets the frame as one setter
// left it, never half of two. `get_transform` of a frame that needs no rebuild takes no lock: it
// copies the matrix between two reads of a sequence number that every change of the matrix moves
// on, and takes the lock only when the two differ or a rebuild is due. The pointer getters give the
// storage itself, for the thread that alone uses the object.
class Tripod {
public:
    Tripod();
    virtual ~Tripod();
    Tripod(const Tripod&) = delete;
    Tripod& operator=(const Tripod&) = delete;

    void set_position(float x, float y, float z, float w);
    void set_position(const vec4& position);
    vec4 get_position() const;
    float* get_position_ptr();
    vec4* get_position_vec4_ptr();

    void set_orientation(const quat& q);
    // Mode 0: orientation·q; any other mode: q·orientation. Pending Euler angles are not applied first.
    void rotate(const quat& q, int mode);
    quat get_orientation();
    // Each non-null output gets the orientation applied to a unit axis (w as the rotation leaves it).
    void get_orientation_vectors(vec4* x, vec4* y, vec4* z);
    // Degrees. Read back as set, never derived from the quaternion.
    void set_orientation_euler_angles(float x, float y, float z);
    vec4 get_orientation_euler_angles() const;

    void set_scale(float x, float y, float z);
    void set_scale(const vec4& scale);
    vec4 get_scale() const;
    float* get_scale_ptr();
    vec4* get_scale_vec4_ptr();

    void update_orientation();
    // Values outside 0 to 3 leave the transform as it was at the next rebuild.
    void set_transform_order(TRANSFORM_ORDER order);
    TRANSFORM_ORDER get_transform_order() const;
    void update_transform();
    mat4 get_transform();
    float* get_transform_ptr();
    mat4* get_transform_mat4_ptr();

    void set_transform_v2(const mat4& m, const vec4& position, const quat& orientation);
    void set_transform(const mat4& m);
    void set_transform(const float* m);       // 16 floats, column-major; null is ignored
    void set_transform_4x4d(const double* m); // 16 doubles, column-major; null is ignored

    // The record behind the frame, for fetching it ahead of a draw.
    const void* record() const { return _data; }

private:
    // The same steps for callers that hold the lock.
    void _update_orientation();
    void _update_transform();
    void _set_orientation(const quat& q);
    void _store_transform(const mat4& m);
    bool _read_transform_unlocked(float* out) const; // 16 floats

    struct TripodData;
    TripodData* _data;
    // Beside the pointer, in the owner's record: a draw of an unchanged frame reads the transform only.
    // Written under the lock; read without it by `get_transform`.
    std::atomic<bool> _transform_dirty{true};
};

} // namespace ksc
