// Files a scene names (textures, GPU-program stages and whole-program files, scripts) are read from
// the demo's archive first and from the demo folder on disk second, and a file found in neither is
// reported with the path tried and the reason.
#include <gtest/gtest.h>

#include "engine_gl_fixture.h"

#include "ksl_scene_node_texture.h"

#include "gpu/ksc_gpu_program.h"
#include "gpu/ksc_image_codec_stb.h"
#include "gpu/ksc_texture.h"
#include "gpu/ksc_texture_mgr.h"

#include "kstest_command.h"
#include "kstest_bmp.h"
#include "kstest_files.h"
#include "kstest_zip.h"

#include <fstream>
#include <string>

namespace {

using kstest::bytes_of;
using kstest::write_file;

using kstest::Bytes;
using kstest::EngineGlTest;

// Minimal sources that compile and link as a pair, so a program that is not valid points to the
// reading of its files and not to the shader text.
const char* const kVertexShader = "#version 120\nvoid main() { gl_Position = ftransform(); }\n";
const char* const kPixelShader = "#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n";

// A BMP of `width` x 1 grey pixels: the width tells which copy of a file was read.
Bytes bmp_of_width(unsigned width) {
    return bytes_of(kstest::grey_bmp(width, 1));
}

// Puts the captured lines into one text, to be printed when a check fails.
std::string joined(const kstest::LogCapture& log) {
    std::string all;
    for (const std::string& line : log.lines())
        all += line + "\n";
    return all;
}

// Gives the demo a temporary folder on disk and, when a test asks for it, an archive in memory.
// Tests put different content in the two places and then compile the nodes to see which copy was
// used.
class SceneFilesTest : public EngineGlTest {
protected:
    void SetUp() override {
        EngineGlTest::SetUp();
        // The manager is given the address of a fixture member, so the codec has to be
        // unregistered before the fixture is destroyed.
        ksc::TextureMgr::get()->register_image_codec_plugin(&stb);
        // The closing slash is needed because file names are put straight behind this folder, as
        // the paths in the error lines show.
        core->_set_scenegraph_directory((dir.path() + "/").c_str());
        add_window_node();
    }

    void TearDown() override {
        // The archive is taken away while the core still exists. The codec goes last, after the
        // base class has torn the engine down.
        core->set_main_scene_zip_buffer(nullptr, 0);
        EngineGlTest::TearDown();
        ksc::TextureMgr::get()->unregister_image_codec_plugin(&stb);
    }

    // The demo's archive held in memory, as the player hands it over.
    void use_archive(const std::vector<std::pair<std::string, Bytes>>& members) {
        // Kept in a member so that the bytes handed to the core stay alive until TearDown
        // withdraws them. A second call in the same test would replace them.
        archive = kstest::build_stored_zip(members);
        core->set_main_scene_zip_buffer(archive.data(), static_cast<unsigned>(archive.size()));
    }

    // Clears the absolute-path flag, which is set by default; a test that wants it set does so
    // afterwards.
    ksl::SceneNodeTexture* add_texture(const char* name, const char* file) {
        ksl::SceneNodeTexture* node = core->_scene_graph_create_default_node_texture(scene());
        node->set_name(name);
        node->set_filename(file);
        node->set_absolute_path_state(false);
        return node;
    }

    // The node starts without any source text, so its stages can come only from the files: stage 0
    // is the vertex shader, stage 1 the pixel shader.
    ksl::SceneNodeGpuProgram* add_program_files(const char* name, const char* vs, const char* ps) {
        ksl::SceneNodeGpuProgram* node = add_program(name, nullptr, nullptr);
        node->set_shader_filename(vs, false, 0);
        node->set_shader_filename(ps, false, 1);
        return node;
    }

    ksl::SceneNodeScript* add_script_file(const char* name, const char* file) {
        ksl::SceneNodeScript* node = add_script(name, ksl::SCRIPT_RUN_MODE_INIT, nullptr);
        node->set_filename(file);
        return node;
    }

    // Usable only once the node has been compiled, since it reads the width from the texture
    // object behind the node. The cast is unchecked.
    unsigned texture_width(ksl::SceneNodeTexture* node) {
        return static_cast<ksc::Texture*>(node->get_KSC_node())->get_width();
    }

    ksc::ImageCodecStb stb;
    kstest::TempDir dir;
    Bytes archive;
};

TEST_F(SceneFilesTest, EveryKindOfFileIsReadFromTheDemosArchive) {
    // Nothing is written to the disk folder in this test, so whatever compiles below was read from
    // the archive.
    use_archive({{"img/wall.bmp", bmp_of_width(2)},
                 {"shaders/s.vert", bytes_of(kVertexShader)},
                 {"shaders/s.frag", bytes_of(kPixelShader)},
                 {"shaders/all.glsl", bytes_of(std::string("[Vertex_Shader]\n") + kVertexShader +
                                               "[Pixel_Shader]\n" + kPixelShader)},
                 {"scripts/init.lua", bytes_of("x = 1\n")}});
    ksl::SceneNodeTexture* texture = add_texture("wall", "img/wall.bmp");
    ksl::SceneNodeGpuProgram* stages = add_program_files("stages", "shaders/s.vert", "shaders/s.frag");
    ksl::SceneNodeGpuProgram* whole = add_program("whole", nullptr, nullptr);
    // One file holds both stages, told apart by the [Vertex_Shader] and [Pixel_Shader] lines.
    whole->set_program_filename("shaders/all.glsl");
    add_script_file("init", "scripts/init.lua");

    EXPECT_EQ(1, core->compile_scene_graph_window(nullptr, window)) << joined(log);
    EXPECT_TRUE(texture->is_compiled());
    EXPECT_EQ(2u, texture_width(texture));
    EXPECT_TRUE(static_cast<ksc::GpuProgram*>(stages->get_KSC_node())->is_valid());
    EXPECT_TRUE(static_cast<ksc::GpuProgram*>(whole->get_KSC_node())->is_valid());
    // The log is searched as well as the result, so that a file problem that was only logged does
    // not pass unseen.
    EXPECT_FALSE(log.contains("error")) << joined(log);
}

// A binary scene carries a whole-program file as the node's program text, with nothing per stage.
TEST_F(SceneFilesTest, AWholeProgramTextWithoutStagesIsBuiltFromTheText) {
    ksl::SceneNodeGpuProgram* node = add_program("whole", nullptr, nullptr);
    const std::string text =
        std::string("[Vertex_Shader]\n") + kVertexShader + "[Pixel_Shader]\n" + kPixelShader;
    node->set_program_source_code(text.c_str(), static_cast<unsigned>(text.size()));
    EXPECT_EQ(1, core->compile_gpu_program_node(node, window)) << joined(log);
    EXPECT_TRUE(static_cast<ksc::GpuProgram*>(node->get_KSC_node())->is_valid());
    // The stage is the text between the two section lines. The line break that ends the
    // [Vertex_Shader] line belongs to it, hence the leading "\n".
    EXPECT_EQ(std::string("\n") + kVertexShader, node->get_source_code(0)) << "the stages come from the text";
}

TEST_F(SceneFilesTest, TheArchiveComesBeforeTheDiskAndTheDiskServesWhatItLacks) {
    // The subfolder has to exist before the two images can be written into it.
    ASSERT_EQ(0, kstest::run_command("mkdir -p " + dir.path() + "/img"));
    write_file(dir.file("img/both.bmp"), bmp_of_width(4));
    write_file(dir.file("img/disk.bmp"), bmp_of_width(3));
    // The widths tell the copies apart: both.bmp is 2 wide in the archive and 4 on disk, so 2
    // shows that the archive won. disk.bmp exists only on disk and must come out 3 wide.
    use_archive({{"img/both.bmp", bmp_of_width(2)}});
    ksl::SceneNodeTexture* both = add_texture("both", "img/both.bmp");
    ksl::SceneNodeTexture* disk = add_texture("disk", "img/disk.bmp");

    EXPECT_EQ(1, core->compile_texture_nodes(nullptr, window)) << joined(log);
    EXPECT_EQ(2u, texture_width(both));
    EXPECT_EQ(3u, texture_width(disk));
}

// A relative texture name is the demo's, as a script's, whatever the absolute-path flag (set by
// default) says: it is not looked for in the folder the player was started from. An absolute name
// is read as written.
TEST_F(SceneFilesTest, ARelativeTextureNameIsTheDemosAndAnAbsoluteOneIsReadAsWritten) {
    ASSERT_EQ(0, kstest::run_command("mkdir -p " + dir.path() + "/img"));
    write_file(dir.file("img/near.bmp"), bmp_of_width(3));
    // A second folder outside the demo's own, so far.bmp can be reached only through its full
    // path.
    kstest::TempDir elsewhere;
    write_file(elsewhere.file("far.bmp"), bmp_of_width(5));
    ksl::SceneNodeTexture* near = add_texture("near", "img/near.bmp");
    // Set on purpose against a relative name: the image must still be found in the demo folder, 3
    // pixels wide.
    near->set_absolute_path_state(true);
    const std::string far_path = elsewhere.file("far.bmp");
    ksl::SceneNodeTexture* far = add_texture("far", far_path.c_str());
    far->set_absolute_path_state(true);

    EXPECT_EQ(1, core->compile_texture_nodes(nullptr, window)) << joined(log);
    EXPECT_EQ(3u, texture_width(near));
    EXPECT_EQ(5u, texture_width(far));
}

TEST_F(SceneFilesTest, AFileFoundNowhereIsReportedWithThePathTriedAndTheReason) {
    // An archive with an unrelated member makes the messages name both places searched, the path
    // on disk and the missing archive entry.
    use_archive({{"other.txt", bytes_of("x")}});
    // This file is found but cannot be decoded, so its message must give that reason and not call
    // the file missing.
    write_file(dir.file("junk.bmp"), bytes_of("\xFFnot an image"));
    add_texture("lost", "img/lost.bmp");
    add_texture("junk", "junk.bmp");
    add_program_files("prog", "shaders/lost.vert", "shaders/lost.frag");
    add_script_file("init", "scripts/lost.lua");

    // With quitting at the first error switched off, the compile goes on after the lost texture,
    // so one run reports the other textures, the program and the script too. The result is still
    // 0.
    core->set_state_quit_demo_at_first_error(false);
    EXPECT_EQ(0, core->compile_scene_graph_window(nullptr, window));
    const std::string d = dir.path() + "/";
    const std::string missing = ": No such file or directory, and the demo's archive has no entry ";
    for (const std::string& line : {
             "Texture lost error: loading failed - " + d + "img/lost.bmp" + missing + "img/lost.bmp.",
             "Texture junk error: loading failed - " + d + "junk.bmp: not an image that can be decoded.",
             "GPU program prog - vertex shader error - unable to open " + d +
                 "shaders/lost.vert (No such file "
                 "or directory, and the demo's archive has no entry shaders/lost.vert)",
             "Lua/Python - loading " + d +
                 "scripts/lost.lua failed (No such file or directory, and the demo's "
                 "archive has no entry scripts/lost.lua)",
         })
        EXPECT_EQ(1, log.count(line)) << line << "\n" << joined(log); // once, though read more than once
    // A missing stage file is an error, as a missing texture or script is.
    EXPECT_EQ(1, log.count_containing("[error]\tGPU program prog - vertex shader error - unable to open "))
        << joined(log);
}

} // namespace
