// Writes the seed inputs of the scene fuzz targets: fuzz_scene_seeds <dir> fills <dir>/scene_xml/
// with small XML scenes and <dir>/scene_binary/ with the same scenes exported by the engine.
#include "fuzz_scene.h"

#include "ksl_scene3d.h"
#include "ksl_scene_node_script.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

bool make_dir(const std::string& path) {
    return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

bool write_file(const std::string& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
    return fclose(f) == 0 && ok;
}

// Small scenes that reach every element reader and every node kind of the binary form.
const char* const kScenes[] = {
    "<norrand/>",
    "<norrand required_version_major=\"0\" required_version_minor=\"46\">"
    "<window name=\"w\" width=\"320\" height=\"200\" title=\"t\" msaa=\"4X MSAA\" alpha=\"0.5\""
    " render_timer_interval=\"16\" separate_render_thread=\"0\" gpu_index=\"1\"/></norrand>",
    "<norrand><script name=\"s\" run_mode=\"FRAME\" language=\"LUA\">"
    "<raw_data><![CDATA[x = 1\n]]></raw_data></script></norrand>",
    "<norrand><gpu_program name=\"p\" livecoding_vs=\"1\" filename_ps=\"p.glsl\">"
    "<raw_data_vs><![CDATA[void main() {}]]></raw_data_vs>"
    "<raw_data_ps><![CDATA[void main() {}]]></raw_data_ps></gpu_program>"
    "<gpu_program name=\"whole\"><raw_data>[Vertex_Shader]\n[Pixel_Shader]\n</raw_data>"
    "</gpu_program></norrand>",
    "<norrand><texture name=\"t\" pixel_format=\"1\">"
    "<raw_data raw_data_size_bytes=\"4\">89504e\n47</raw_data></texture></norrand>",
    "<kestrun><window/><script name=\"i\" run_mode=\"INIT\"><raw_data>a</raw_data></script>"
    "<texture><raw_data raw_data_size_bytes=\"2\">ffee</raw_data></texture></kestrun>",
};

// Hostile texts for the XML reader alone: sizes and versions out of range, a NUL byte inside the
// text and a UTF-16 surrogate encoded as UTF-8 in a comment.
const std::string kHostileTexts[] = {
    "<norrand required_version_major=\"100000000000000000000000\" required_version_minor=\"4294967296\">"
    "<window name=\"w\" width=\"-5\" height=\"-2147483648\" gpu_index=\"-1\"/></norrand>",
    "<norrand><window width=\"100000\" height=\"0x7fffffff\"/></norrand>",
    std::string("<norrand>\n<window/>\n<!-- a \0 -->\n</norrand>\n", 44),
    "<norrand>\n<!-- \xed\xa0\x80 -->\n<window title=\"\xf4\x90\x80\x80\"/>\n</norrand>\n",
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: fuzz_scene_seeds <dir>\n");
        return 2;
    }
    const std::string root = argv[1];
    const std::string xml_dir = root + "/scene_xml", bin_dir = root + "/scene_binary";
    if (!make_dir(root) || !make_dir(xml_dir) || !make_dir(bin_dir)) return 1;
    ksl::Core3D* core = kesfuzz::scene_core();
    int i = 0;
    for (const char* text : kScenes) {
        const std::string name = "seed" + std::to_string(i++);
        if (!write_file(xml_dir + "/" + name + ".xml", text)) return 1;
        ksl::Scene3D scene;
        if (!core->load_xml_scene_graph_from_memory(text, &scene, 64, 48)) return 1;
        const std::string bin = bin_dir + "/" + name + ".bin";
        if (!core->export_scene_file(bin.c_str(), &scene, kesfuzz::kSceneKey1, kesfuzz::kSceneKey1Len,
                                     kesfuzz::kSceneKey2, kesfuzz::kSceneKey2Len))
            return 1;
    }
    // A script whose text holds zero bytes, which no XML scene can: the binary form keeps them.
    ksl::Scene3D scene;
    ksl::SceneNodeScript* script = core->_scene_graph_create_default_node_script(&scene);
    script->set_name("nul");
    script->set_run_mode(ksl::SCRIPT_RUN_MODE_INIT);
    script->get_script()->set_source_code(std::string("-- \0 comment\nx = '\0'\n", 21));
    const std::string bin = bin_dir + "/seed_nul.bin";
    if (!core->export_scene_file(bin.c_str(), &scene, kesfuzz::kSceneKey1, kesfuzz::kSceneKey1Len,
                                 kesfuzz::kSceneKey2, kesfuzz::kSceneKey2Len))
        return 1;
    for (const std::string& text : kHostileTexts)
        if (!write_file(xml_dir + "/hostile" + std::to_string(i++) + ".xml", text)) return 1;
    return 0;
}
