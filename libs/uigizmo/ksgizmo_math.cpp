// Vector and matrix helpers of the gizmos, and the matrix components.
#include "ksgizmo.h"
#include "ksgizmo_internal.h"

#include <cstring>

namespace ksgizmo {

namespace {

// Does the column-major arithmetic behind the gizmo and splits a matrix into translation, angles
// in degrees and scale, or builds it back. Input without a usable answer yields a zero vector or
// false, which callers have to test. Decompose takes apart the same Rz * Ry * Rx product that
// Recompose builds, so a change of angle order or of the side the scale is applied on must be made
// in both.
constexpr float kDegrees = 57.29577951308232f;

} // namespace

Vec3 normalized(Vec3 a) {
    const float l = length(a);
    // The negated comparison also catches NaN.
    if (!(l > 1e-12f) || !std::isfinite(l)) return {};
    return a * (1.0f / l);
}

Vec3 column(const float* m, int c) {
    return {m[c * 4], m[c * 4 + 1], m[c * 4 + 2]};
}

void set_column(float* m, int c, Vec3 v) {
    m[c * 4] = v.x;
    m[c * 4 + 1] = v.y;
    m[c * 4 + 2] = v.z;
}

void mat_mul(const float* a, const float* b, float* out) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            float s = 0;
            for (int k = 0; k < 4; ++k)
                s += a[k * 4 + r] * b[c * 4 + k];
            out[c * 4 + r] = s;
        }
}

void mat_identity(float* m) {
    std::memset(m, 0, 16 * sizeof(float));
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

bool mat_inverse(const float* m, float* out) {
    // Gauss-Jordan with partial pivoting on a 4x8 block, in double.
    double a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            // Row by row, with the identity on the right; the steps that turn the left half into
            // the identity turn the right half into the inverse.
            a[r][c] = m[c * 4 + r];
            a[r][c + 4] = r == c ? 1.0 : 0.0;
        }
    for (int c = 0; c < 4; ++c) {
        // The largest entry left in the column becomes the pivot, so a zero on the diagonal does
        // not stop a matrix that can be inverted.
        int p = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
        // No usable pivot means the matrix is singular; out has not been written yet.
        if (!(std::fabs(a[p][c]) > 1e-12)) return false;
        for (int k = 0; k < 8; ++k)
            std::swap(a[c][k], a[p][k]);
        const double d = a[c][c];
        for (int k = 0; k < 8; ++k)
            a[c][k] /= d;
        for (int r = 0; r < 4; ++r)
            if (r != c) {
                // Copied first, because the loop overwrites this very element when k reaches c.
                const double f = a[r][c];
                for (int k = 0; k < 8; ++k)
                    a[r][k] -= f * a[c][k];
            }
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[c * 4 + r] = static_cast<float>(a[r][c + 4]);
    // A finite double can overflow to infinity as a float, so out may be filled and the result
    // still false.
    return all_finite(out, 16);
}

bool transform_point(const float* m, Vec3 p, Vec3* out, float* w_out) {
    const float v[4] = {p.x, p.y, p.z, 1.0f};
    float r[4];
    for (int i = 0; i < 4; ++i)
        r[i] = m[i] * v[0] + m[4 + i] * v[1] + m[8 + i] * v[2] + m[12 + i] * v[3];
    // Handed out before the check, so the caller gets w even when the point is refused.
    if (w_out) *w_out = r[3];
    if (!(r[3] > 1e-6f) || !std::isfinite(r[3])) return false;
    *out = {r[0] / r[3], r[1] / r[3], r[2] / r[3]};
    return std::isfinite(out->x) && std::isfinite(out->y) && std::isfinite(out->z);
}

void mat_rotation(Vec3 axis, float angle, float* m) {
    mat_identity(m);
    const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    const float x = axis.x, y = axis.y, z = axis.z;
    // The axis must be of unit length, or the columns come out stretched. A quarter turn about z
    // gives (0, 1, 0) here and (-1, 0, 0) in the next column.
    set_column(m, 0, {t * x * x + c, t * x * y + s * z, t * x * z - s * y});
    set_column(m, 1, {t * x * y - s * z, t * y * y + c, t * y * z + s * x});
    set_column(m, 2, {t * x * z + s * y, t * y * z - s * x, t * z * z + c});
}

bool all_finite(const float* v, int count) {
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

// Rotation R = Rz * Ry * Rx: x is applied first. With r(row, col) of R: rx = atan2(r21, r22),
// ry = atan2(-r20, hypot(r21, r22)), rz = atan2(r10, r00).
void DecomposeMatrixToComponents(const float* matrix, float* translation, float* rotation, float* scale) {
    if (!matrix) return;
    Vec3 axes[3];
    float s[3];
    for (int c = 0; c < 3; ++c) {
        // The scale is the column's length, so it is never negative. Dividing it out leaves the
        // pure rotation that the angles are read from.
        s[c] = length(column(matrix, c));
        axes[c] = normalized(column(matrix, c));
    }
    if (translation) {
        translation[0] = matrix[12];
        translation[1] = matrix[13];
        translation[2] = matrix[14];
    }
    if (scale)
        for (int c = 0; c < 3; ++c)
            scale[c] = s[c];
    if (rotation) {
        const float r00 = axes[0].x, r10 = axes[0].y, r20 = axes[0].z;
        const float r21 = axes[1].z, r22 = axes[2].z;
        rotation[0] = std::atan2(r21, r22) * kDegrees;
        // The square root is never negative, which keeps this angle within -90 to 90 degrees.
        rotation[1] = std::atan2(-r20, std::sqrt(r21 * r21 + r22 * r22)) * kDegrees;
        rotation[2] = std::atan2(r10, r00) * kDegrees;
    }
}

void RecomposeMatrixFromComponents(const float* translation, const float* rotation, const float* scale,
                                   float* matrix) {
    if (!matrix) return;
    float rx[16], ry[16], rz[16], t[16], r[16];
    const float zero[3] = {0, 0, 0}, one[3] = {1, 1, 1};
    // Null rotation means no turn and null scale means 1; with a null translation the zeros of the
    // identity remain.
    const float* ang = rotation ? rotation : zero;
    const float* sc = scale ? scale : one;
    mat_rotation({1, 0, 0}, ang[0] / kDegrees, rx);
    mat_rotation({0, 1, 0}, ang[1] / kDegrees, ry);
    mat_rotation({0, 0, 1}, ang[2] / kDegrees, rz);
    mat_mul(rz, ry, t);
    mat_mul(t, rx, r);
    // Scaling the columns stretches along the object's own axes, before the rotation acts.
    for (int c = 0; c < 3; ++c)
        set_column(r, c, column(r, c) * sc[c]);
    if (translation) {
        r[12] = translation[0];
        r[13] = translation[1];
        r[14] = translation[2];
    }
    // Copied only once all inputs have been read, so they may point into the matrix itself.
    std::memcpy(matrix, r, sizeof(r));
}

} // namespace ksgizmo
