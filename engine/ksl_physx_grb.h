// The GPU rigid-body actor arrays: plug-in actor ids that scripts draw from one engine object. The
// engine core owns every array through its list (Core3D::grb_*).
#pragma once

#include <cstdint>

namespace ksl {

struct sPhysX_GRB_Actor {
    std::uint32_t actor_id = 0;
    // The entry is drawn when this is not 0.
    std::int32_t render_state = 0;
};
static_assert(sizeof(sPhysX_GRB_Actor) == 8, "one entry is 8 bytes");

struct sPhysX_GRB_Actor_Array {
    int id = 0;
    sPhysX_GRB_Actor* actors = nullptr;
    std::uint32_t num_actors = 0;
};

// Beyond this many entries an array is refused: its bytes would pass 2^31.
constexpr std::uint32_t GRB_MAX_ACTORS = 268435455u;

} // namespace ksl
