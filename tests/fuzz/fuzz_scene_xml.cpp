// XML scene texts read into a scene, and the probes and version reader on the same text.
#include "fuzz_scene.h"

#include "ksl_scene3d.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    ksl::Core3D* core = kesfuzz::scene_core();
    // A terminated copy: a length of 0 would read up to a terminating zero.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const unsigned length = static_cast<unsigned>(size);
    core->is_kestrun_xml_from_memory(text.c_str(), length);
    core->read_xml_scene_version_required_from_memory(text.c_str());
    core->is_required_version_supported();
    std::string why;
    core->check_xml_scene_from_memory(text.c_str(), length, why);
    ksl::Scene3D scene;
    core->load_xml_scene_graph_from_memory_v2(text.c_str(), length, &scene, 64, 48);
    return 0;
}
