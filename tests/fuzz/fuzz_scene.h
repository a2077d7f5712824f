// Shared by the scene fuzz targets and their seed writer: one engine core for the process and the
// two keys the binary seeds are scrambled with.
#pragma once

#include "ksl_core3d.h"

namespace kesfuzz {

// Lengths 8 and 13: one a power of two, one not, as the format allows.
inline const unsigned char kSceneKey1[] = "fuzzkey1";
inline const unsigned kSceneKey1Len = 8;
inline const unsigned char kSceneKey2[] = "fuzz-key-two!";
inline const unsigned kSceneKey2Len = 13;

// Made once and never deleted: the targets run until the process ends.
inline ksl::Core3D* scene_core() {
    static ksl::Core3D* core = [] {
        ksl::Core3D* c = new ksl::Core3D;
        c->set_xml_scene_root_name("norrand");
        c->set_app_name("Kestrun");
        c->start();
        return c;
    }();
    return core;
}

} // namespace kesfuzz
