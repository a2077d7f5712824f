// Scene files on disk and the built-in scenes: reading a scene file, the default and error scenes,
// the probes that tell what a file holds, the demo's archive record and script sources.
#include "ksl_core3d_data.h"

#include "ksl_scene_node_script.h"
#include "ksl_utils.h"

#include "base/ksc_utils_file.h"
#include "base/ksc_utils_zip.h"

#include <cerrno>
#include <fcntl.h>
#include <libgen.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

namespace ksl {

namespace {

// ---- Built-in scene texts ----

// The GPU program both default scenes draw their quad with, formatted into them.
const char kDefaultSceneGpuProgram[] = R"(
  <gpu_program name="color_prog">
    <raw_data_vs><![CDATA[
#version 120
varying vec4 Vertex_Color;
void main()
{
gl_Position = gl_Vertex;
Vertex_Color = gl_Color;
}
]]></raw_data_vs>
    <raw_data_ps><![CDATA[
#version 120
varying vec4 Vertex_Color;
void main (void)
{ gl_FragColor = Vertex_Color; }
]]></raw_data_ps>
  </gpu_program>
)";

// Default scene A. Arguments: width, height, the GPU program, font name, application name.
const char kDefaultSceneA[] = R"(<?xml version="1.0" encoding="ISO-8859-1" standalone="yes"?>
<norrand>
  <window name="main_window3d" title="scene::default" width="%d" height="%d" gl_version_major="2" gl_version_minor="1" />%s  <script name="init_scene" run_mode="INIT">
    <raw_data><![CDATA[
kz_winW, kz_winH = kz_window.getsize(0)
kz_default_font = kz_utils.font_create("%s", 14)
camera_ortho = kz_camera.create_ortho(-1, 1, -1, 1, 1.0, 10.0)
kz_camera.set_viewport(camera_ortho, 0, 0, kz_winW, kz_winH)
kz_camera.set_position(camera_ortho, 0, 0, 4)
mesh_quad = kz_mesh.create_quad(2, 2)
kz_mesh.set_vertex_color(mesh_quad, 0,10/255, 10/255, 10/255, 1) --bottom-left
kz_mesh.set_vertex_color(mesh_quad, 1, 10/255, 10/255, 10/255, 1) -- top-left
kz_mesh.set_vertex_color(mesh_quad, 2, 50/255, 100/255, 100/255, 1) --top-right
kz_mesh.set_vertex_color(mesh_quad, 3, 50/255, 100/255, 100/255, 1) --bottom-right
color_prog = kz_node.getid("color_prog")
kz_renderer.set_vsync(0)
kz_renderer.set_scissor_state(0)
kz_renderer.set_depth_test_state(0)
kz_frame_counter = 0
kz_pb_size = 0
kz_init_percent = 0
]]></raw_data>
  </script>
  <script name="update_scene" run_mode="FRAME">
    <raw_data><![CDATA[
local elapsed_time = kz_utils.get_elapsed_time()
kz_camera.bind(camera_ortho)
kz_gpu_program.bind(color_prog)
kz_object.render(mesh_quad)
kz_utils.font_set_viewport_info(kz_default_font, 0, 0, kz_winW, kz_winH)
kz_utils.font_render(kz_default_font, 10, 20, 1.0, 1.0, 1.0, 1.0, "%s - GLSL shaders and Lua scripts")
-- kz_utils.font_render(kz_default_font, 10, 40, 0.9, 0.9, 0.5, 1.0, "Please load a scene...")
kz_utils.font_render(kz_default_font, 10, 60, 0.8, 0.8, 0.8, 1.0, "OpenGL info:")
local renderer_model = kz_renderer.get_renderer_model()
kz_utils.font_render(kz_default_font, 20, 80, 1.0, 0.8, 0.0, 1.0, "- GL_RENDERER: " .. renderer_model)
local api_version = kz_renderer.get_api_version()
kz_utils.font_render(kz_default_font, 20, 100, 1.0, 0.8, 0.0, 1.0, "- GL_VERSION: " .. api_version)
local glsl_version = kz_renderer.get_shading_language_version()
kz_utils.font_render(kz_default_font, 20, 120, 1.0, 0.8, 0.0, 1.0, "- GL_SHADING_LANGUAGE_VERSION: " .. glsl_version)
kz_utils.font_render(kz_default_font, 20, 140, 0.8, 0.7, 0.5, 1.0, string.format("- OpenGL extensions: %%d", kz_renderer.get_num_opengl_extensions()))
local time_str = string.format("Elapsed time: %%.3f sec.", elapsed_time)
kz_utils.font_render(kz_default_font, 10, 180, 0.8, 0.8, 0.8, 1.0, time_str)
]]></raw_data>
  </script>
  <script name="resize_scene" run_mode="SIZE">
    <raw_data><![CDATA[
kz_winW, kz_winH = kz_window.getsize(0)
kz_camera.set_viewport(camera_ortho, 0, 0, kz_winW, kz_winH)
]]></raw_data>
  </script>
</norrand>
)";

// Default scene B. Positional arguments: 1 width, 2 height, 3 font name, 4 application name,
// 5 the module prefix in force, so that its scripts find their modules whatever the prefix, 6 the
// GPU program.
const char kDefaultSceneB[] = R"(<?xml version="1.0" encoding="ISO-8859-1" standalone="yes"?>
<kestrun>
  <window name="main_window3d" title="scene::default" width="%1$d" height="%2$d" gl_version_major="2" gl_version_minor="1" />%6$s  <script name="init_scene" run_mode="INIT">
    <raw_data><![CDATA[
winW, winH = %5$swindow.getsize(0)
default_font = %5$sutils.font_create("%3$s", 14)
camera_ortho = %5$scamera.create_ortho(-1, 1, -1, 1, 1.0, 10.0)
%5$scamera.set_viewport(camera_ortho, 0, 0, winW, winH)
%5$scamera.set_position(camera_ortho, 0, 0, 4)
mesh_quad = %5$smesh.create_quad(2, 2)
%5$smesh.set_vertex_color(mesh_quad, 0, 0.2, 0.45, 0.65, 1) --bottom-left
%5$smesh.set_vertex_color(mesh_quad, 1, 0.4, 0.4, 0.45, 1) -- top-left
%5$smesh.set_vertex_color(mesh_quad, 2, 0.4, 0.4, 0.45, 1) --top-right
%5$smesh.set_vertex_color(mesh_quad, 3, 0.2, 0.45, 0.65, 1) --bottom-right
color_prog = %5$snode.getid("color_prog")
%5$srenderer.set_vsync(0)
%5$srenderer.set_scissor_state(1)
%5$srenderer.set_depth_test_state(0)
]]></raw_data>
  </script>
  <script name="update_scene" run_mode="FRAME">
    <raw_data><![CDATA[
local elapsed_time = %5$sutils.get_elapsed_time()
%5$scamera.bind(camera_ortho)
%5$sgpu_program.bind(color_prog)
%5$sobject.render(mesh_quad)
%5$sutils.font_set_viewport_info(default_font, 0, 0, winW, winH)
%5$sutils.font_render(default_font, 10, 20, 1.0, 1.0, 1.0, 1.0, "%4$s - GLSL shaders for OpenGL, Lua scripts")
%5$sutils.font_render(default_font, 10, 60, 0.8, 0.8, 0.8, 1.0, "OpenGL info:")
%5$sutils.font_render(default_font, 20, 80, 1.0, 0.8, 0.0, 1.0, "- GL_RENDERER: " .. %5$srenderer.get_renderer_model())
%5$sutils.font_render(default_font, 20, 100, 1.0, 0.8, 0.0, 1.0, "- GL_VERSION: " .. %5$srenderer.get_api_version())
%5$sutils.font_render(default_font, 20, 120, 1.0, 0.8, 0.0, 1.0, "- GL_SHADING_LANGUAGE_VERSION: " .. %5$srenderer.get_shading_language_version())
%5$sutils.font_render(default_font, 20, 140, 0.8, 0.7, 0.5, 1.0, string.format("- OpenGL extensions: %%d", %5$srenderer.get_num_opengl_extensions()))
local time_str = string.format("Elapsed time: %%.3f sec.", elapsed_time)
%5$sutils.font_render(default_font, 10, 180, 0.8, 0.8, 0.8, 1.0, time_str)
]]></raw_data>
  </script>
  <script name="resize_scene" run_mode="SIZE">
    <raw_data><![CDATA[
winW, winH = %5$swindow.getsize(0)
%5$scamera.set_viewport(camera_ortho, 0, 0, winW, winH)
%5$sutils.font_set_viewport_info(default_font, 0, 0, winW, winH)
]]></raw_data>
  </script>
</kestrun>
)";

// The error scene. Argument: font name.
const char kErrorScene[] = R"(<?xml version="1.0" encoding="ISO-8859-1" standalone="yes"?>
<norrand>
  <window name="win3d01" title="scene::error" width="850" height="300" gl_version_major="2" gl_version_minor="1" />
  <script name="init_scene" run_mode="INIT">
    <raw_data><![CDATA[
kz_winW, kz_winH = kz_window.getsize(0)
-- kz_winW = 640
-- kz_winH = 480
kz_default_font = kz_utils.font_create("%s", 14)
kz_renderer.set_vsync(0)
kz_renderer.set_scissor_state(1)
kz_renderer.set_depth_test_state(0)
kz_frame_counter = 0
kz_pb_size = 0
kz_init_percent = 0
]]></raw_data>
  </script>
  <script name="update_scene" run_mode="FRAME">
    <raw_data><![CDATA[
kz_elapsed_time = kz_utils.get_elapsed_time()
kz_renderer.set_viewport_scissor(0, 0, kz_winW, kz_winH)
kz_renderer.clear_color_depth_buffers(0.2, 0.1, 0.1, 1.0, 1.0)
kz_utils.font_set_viewport_info(kz_default_font, 0, 0, kz_winW, kz_winH)
kz_utils.font_render(kz_default_font, 10, 20, 1.0, 0.0, 0.0, 1.0, "*** LOADING SCENE FAILED *** See the log file for details.")
kz_utils.font_render(kz_default_font, 40, 80, 0.0, 1.0, 0.0, 1.0, "OpenGL info:")
local renderer_model = kz_renderer.get_renderer_model()
kz_utils.font_render(kz_default_font, 40, 100, 0.8, 0.8, 0.0, 1.0, "- GL_RENDERER: " .. renderer_model)
local api_version = kz_renderer.get_api_version()
kz_utils.font_render(kz_default_font, 40, 120, 0.8, 0.8, 0.0, 1.0, "- GL_VERSION: " .. api_version)
local glsl_version = kz_renderer.get_shading_language_version()
kz_utils.font_render(kz_default_font, 40, 140, 0.8, 0.8, 0.0, 1.0, "- GL_SHADING_LANGUAGE_VERSION: " .. glsl_version)
local num_extensions = kz_renderer.get_num_opengl_extensions()
kz_utils.font_render(kz_default_font, 40, 160, 0.8, 0.8, 0.0, 1.0, "- OpenGL extensions: " .. num_extensions)
kz_utils.font_render(kz_default_font, 40, 180, 0.0, 0.5, 0.0, 1.0, "Elapsed time: " .. kz_elapsed_time)
]]></raw_data>
  </script>
  <script name="resize_scene" run_mode="SIZE">
    <raw_data><![CDATA[
kz_winW, kz_winH = kz_window.getsize(0)
]]></raw_data>
  </script>
</norrand>
)";

// Fills the font argument of all three built-in scenes.
const char kDefaultFont[] = "Arial";

// printf into a string sized by a first measuring pass.
template <typename... Args> std::string format_text(const char* format, Args... args) {
    // Given no buffer, snprintf only returns the length the result would have, without the
    // terminator. For "%dx%d" with 640 and 480 that is 7, so the buffer below gets 8 bytes and the
    // returned string has length 7.
    const int needed = snprintf(nullptr, 0, format, args...);
    if (needed < 0) return std::string();
    std::vector<char> out(static_cast<size_t>(needed) + 1);
    // The arguments are used a second time here, which works because they are plain values and
    // pointers that the first pass leaves unchanged.
    snprintf(out.data(), out.size(), format, args...);
    return std::string(out.data(), static_cast<size_t>(needed));
}

// The whole scene text and its size, zero-terminated; null when it cannot be read, is empty, or is
// not a regular file within the text cap (refused before a byte is read, and named in the log).
unsigned char* read_whole_file(const char* path, unsigned* size, char* why = nullptr, unsigned why_size = 0) {
    *size = 0;
    // load_xml_scene_graph passes the bytes on without their size, so the terminator asked for
    // here is what ends the text there.
    return ksc::utils::file_content_read_capped(path, Utils::MAX_TEXT_FILE_SIZE, size, true, why, why_size);
}

// The first bytes of a regular scene file into `head`; how many were read, 0 for a file refused.
size_t read_file_head(const char* path, unsigned char* head, size_t size) {
    // A null reason buffer is passed, so a refused file looks the same to the caller as one with
    // no bytes: both give 0.
    const int fd = ksc::utils::file_open_regular(path, Utils::MAX_BINARY_SCENE_FILE_SIZE, nullptr);
    if (fd < 0) return 0;
    size_t got = 0;
    while (got < size) {
        // read may deliver fewer bytes than asked for, so each turn asks for the remainder and
        // appends it after what has already arrived.
        const ssize_t r = read(fd, head + got, size - got);
        // A signal that interrupts the read before any data arrives is no failure, and the same
        // request is repeated.
        if (r < 0 && errno == EINTR) continue;
        // Zero is the end of the file and a negative value is a real error. Both stop the loop and
        // keep what was read, so a short file gives a count below the requested size.
        if (r <= 0) break;
        got += static_cast<size_t>(r);
    }
    close(fd);
    return got;
}

} // namespace

// ---- Reading a scene file ----

int Core3D::load_xml_scene_graph(const char* path, Scene3D* scene, int width, int height) {
    // No path means the default scene, not a failure, and the requested width and height still
    // apply to it.
    if (!path || !*path) return load_default_xml_scene_graph(scene, width, height);
    unsigned size = 0;
    char why[ksc::utils::WHY_SIZE] = {0};
    unsigned char* bytes = read_whole_file(path, &size, why, sizeof(why));
    // A null buffer alone is ambiguous, since an empty file gives one too. The reason text tells
    // them apart: with a reason the file was refused and loading ends here, before the script
    // directory and the scene filename are changed.
    if (!bytes && *why) {
        Utils::tracef_error("XML scene parser - %s Loading aborted.", why);
        return 0;
    }
    // Directory and filename are set before the text is parsed, so they are already in place while
    // the scene is being built. Nothing here restores the earlier ones if the parse then fails.
    init_script_directory(path);
    _set_scenegraph_filename(path);
    // An empty file gives no text: the default scene.
    const char* text = bytes && size > 0 ? reinterpret_cast<const char*>(bytes) : nullptr;
    const int result = load_xml_scene_graph_from_memory(text, scene, width, height);
    // The text points straight into these bytes, so they can be released only after the load has
    // returned.
    ksc::utils::file_content_free(bytes);
    return result;
}

// Builds one of the two default scene texts and sends it through the same in-memory loader that
// scene files use. Doubled percent signs in the templates come out single, so a script line
// written with %%.3f reaches Lua's string.format as %.3f.
int Core3D::load_default_xml_scene_graph(Scene3D* scene, int width, int height) {
    const char* app_name = get_app_name(false);
    std::string text;
    // Only the first seven characters are compared, and case counts, so a longer name with this
    // beginning also selects scene B. The two templates take their arguments in different orders:
    // A consumes them one after another, while B refers to them by position because it repeats
    // some, the module prefix above all.
    if (strncmp(get_app_name(true), "kestrun", 7) == 0)
        text = format_text(kDefaultSceneB, width, height, kDefaultFont, app_name, get_scripting_lib_prefix(),
                           kDefaultSceneGpuProgram);
    else
        text = format_text(kDefaultSceneA, width, height, kDefaultSceneGpuProgram, kDefaultFont, app_name);
    return load_xml_scene_graph_from_memory(text.c_str(), scene, width, height);
}

// The size passed to the loader repeats the width and height written in the window element of the
// error scene, so the two must be changed together.
int Core3D::load_default_error_xml_scene_graph(Scene3D* scene) {
    const std::string text = format_text(kErrorScene, kDefaultFont);
    return load_xml_scene_graph_from_memory(text.c_str(), scene, 850, 300);
}

// ---- Probes on files ----

int Core3D::is_xml_valid(const char* path) {
    // Unlike the loader, the probes treat a missing path as a plain no and do not fall back to the
    // default scene.
    if (!path || !*path) return 0;
    unsigned size = 0;
    // No reason is requested, so an unreadable, refused or empty file gives 0 without a log line
    // from here.
    unsigned char* bytes = read_whole_file(path, &size);
    const int result =
        bytes && size > 0 ? is_xml_valid_from_memory(reinterpret_cast<const char*>(bytes), size) : 0;
    ksc::utils::file_content_free(bytes);
    return result;
}

int Core3D::is_xml_scene_graph(const char* path) {
    if (!path || !*path) return 0;
    unsigned size = 0;
    char why[ksc::utils::WHY_SIZE] = {0};
    unsigned char* bytes = read_whole_file(path, &size, why, sizeof(why)); // an empty file gives no text
    // Refusals are logged at debug level, not as errors as in load_xml_scene_graph, because asking
    // what a file holds may well end in a no.
    if (!bytes && *why) {
        Utils::tracef_debug("XML scene parser - %s Checking XML file aborted.", why);
        return 0;
    }
    // An empty file is handed on as null with size 0, leaving the answer to the in-memory probe,
    // and that probe's result is returned unchanged.
    const int result = is_xml_scene_graph_from_memory(reinterpret_cast<const char*>(bytes), bytes ? size : 0);
    ksc::utils::file_content_free(bytes);
    if (result != 1)
        Utils::tracef_debug("XML scene parser - %s is not a valid Kestrun file. Loading failed.", path);
    return result;
}

int Core3D::is_kestrun_xml(const char* path) {
    if (!path) return 0;
    // Each probe reads the file for itself, so a file that passes the first is read twice. The
    // second runs only if the first succeeds, and an empty path is turned away by the first.
    return is_xml_valid(path) && is_xml_scene_graph(path) ? 1 : 0;
}

// Shared by both zip probes once an entry has been unpacked. The xml flag comes from the caller
// and selects the check; the bytes are not examined to guess the format.
int Core3D::is_scene_file_from_memory(const unsigned char* bytes, unsigned size, bool xml) {
    if (!bytes || size == 0) return 0;
    if (xml) return is_kestrun_xml_from_memory(reinterpret_cast<const char*>(bytes), size);
    return check_binary_scene_buffer(bytes, size);
}

int Core3D::is_zip_scene_file(const char* zip_path, const char* entry, bool xml) {
    if (!zip_path || !*zip_path || !entry) return 0;
    unsigned size = 0;
    // The extracted entry is a buffer of its own and goes back through zip_free, not through the
    // file_content_free used for files read from disk.
    unsigned char* bytes = ksc::utils::zip_extract_file(zip_path, entry, &size);
    const int result = bytes && size > 0 ? is_scene_file_from_memory(bytes, size, xml) : 0;
    // Reached whether or not the entry was found, so the pointer may be null here.
    ksc::utils::zip_free(bytes);
    return result;
}

int Core3D::is_zip_scene_file_from_memory(unsigned char* zip, unsigned zip_size, const char* entry,
                                          bool xml) {
    // The archive stays with the caller: only the entry extracted from it is released below.
    if (!zip || zip_size == 0 || !entry) return 0;
    unsigned size = 0;
    unsigned char* bytes = ksc::utils::zip_extract_file_from_memory(zip, zip_size, entry, &size);
    const int result = bytes && size > 0 ? is_scene_file_from_memory(bytes, size, xml) : 0;
    ksc::utils::zip_free(bytes);
    return result;
}

int Core3D::is_ciphered_scene_file(const char* path) {
    if (!path) return 0;
    // Nine bytes are the fewest that can answer the question. A file of exactly 8 bytes gives 8
    // and is rejected even if it starts with KSLZ, while one of 9 bytes or more with that start is
    // accepted.
    unsigned char head[9] = {0};
    // More than 8 bytes: the magic and something after it.
    const size_t got = read_file_head(path, head, sizeof(head));
    // The length is tested first, so the comparison only looks at bytes that were really read.
    return got > 8 && memcmp(head, "KSLZ", 4) == 0 ? 1 : 0;
}

// ---- The demo's archive ----

void Core3D::set_main_scene_zip_filename(const char* path) {
    // Null and the empty string both clear the record, and the getter reports either as null.
    _data->main_scene_zip_filename = path ? path : "";
}

const char* Core3D::get_main_scene_zip_filename() const {
    // The pointer refers to the stored string itself, so it must not be kept across a later change
    // of the filename.
    return _data->main_scene_zip_filename.empty() ? nullptr : _data->main_scene_zip_filename.c_str();
}

void Core3D::set_main_scene_zip_buffer(unsigned char* data, unsigned size) {
    // Only the pointer is stored, not a copy of the bytes, so the buffer must stay alive for as
    // long as get_buffer_from_main_scene_zip_data may read from it.
    _data->main_scene_zip_buffer = data;
    _data->main_scene_zip_size = size;
}

unsigned char* Core3D::get_main_scene_zip_buffer(unsigned* size) const {
    // The size is optional; a caller that only wants to know whether a buffer is set can pass
    // null.
    if (size) *size = _data->main_scene_zip_size;
    return _data->main_scene_zip_buffer;
}

// ---- Demo directory and script sources ----

int Core3D::init_script_directory(const char* scene_file_path) {
    // Derives the directory from the scene's path and ends it with a slash, so that a file name
    // can be appended directly. For example, "demos/a/scene.xml" gives "demos/a/", and a bare
    // "scene.xml" gives "./".
    if (!scene_file_path) return 0;
    // dirname may change its argument: it works on a copy.
    std::vector<char> copy(scene_file_path, scene_file_path + strlen(scene_file_path) + 1);
    // The result of dirname may point into the copy or into static storage, so it is taken into a
    // string at once.
    std::string dir = dirname(copy.data());
    dir += "/";
    return _set_scenegraph_directory(dir.c_str());
}

namespace {

// Only bytes with a size count: an empty entry is a missing one.
// The size is taken by reference: it is read only after the extraction in the same call has set it.
unsigned char* found_or_freed(unsigned char* bytes, const unsigned& size) {
    if (bytes && size > 0) return bytes;
    // An entry that exists but has no bytes still owns a buffer. Releasing it here lets the caller
    // test for null alone and go on to the next source.
    if (bytes) ksc::utils::zip_free(bytes);
    return nullptr;
}

} // namespace

// Looks for an entry in up to four places and returns the first non-empty hit: the named archive
// held in memory, the named archive on disk, the main archive's buffer, then the main archive's
// file. The caller owns the result and returns it through free_zip_buffer.
unsigned char* Core3D::get_buffer_from_main_scene_zip_data(const char* zip_name, const char* entry,
                                                           unsigned* size) {
    if (!entry) return nullptr;
    unsigned n = 0;
    unsigned char* bytes = nullptr;
    // The name "::zip::" stands for the main archive, so like a missing name it skips the named
    // lookups.
    if (zip_name && *zip_name && strcmp(zip_name, "::zip::") != 0) {
        // An id of 0 means that no archive is held in memory under this name.
        if (int id = ksc::utils::memory_zip_get(zip_name))
            bytes = found_or_freed(ksc::utils::memory_zip_extract(id, entry, &n), n);
        if (!bytes) bytes = found_or_freed(ksc::utils::zip_extract_file(zip_name, entry, &n), n);
    }
    // This is also reached when a named archive lacks the entry, so the main archive serves as a
    // fallback for named ones.
    if (!bytes && _data->main_scene_zip_buffer)
        bytes = found_or_freed(ksc::utils::zip_extract_file_from_memory(
                                   _data->main_scene_zip_buffer, _data->main_scene_zip_size, entry, &n),
                               n);
    if (!bytes && !_data->main_scene_zip_filename.empty())
        bytes = found_or_freed(
            ksc::utils::zip_extract_file(_data->main_scene_zip_filename.c_str(), entry, &n), n);
    // The caller's size is written only on success; on failure it keeps whatever value it had.
    if (bytes && size) *size = n;
    return bytes;
}

bool Core3D::zip_archive_opens(const char* zip_name) {
    // True here means only that there is no named archive to test; whether a main archive has been
    // set is not checked.
    if (!zip_name || !*zip_name || strcmp(zip_name, "::zip::") == 0) return true;
    // An archive held in memory is enough by itself, and the disk is tried only when there is none
    // under that name.
    return ksc::utils::memory_zip_get(zip_name) != 0 || ksc::utils::zip_file_opens(zip_name);
}

void Core3D::free_zip_buffer(unsigned char* bytes) {
    ksc::utils::zip_free(bytes);
}

namespace {

// Why a file cannot be opened, without the thread-unsafe strerror.
std::string open_error(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one of the process.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // errno is saved before any other call can change it. If the file opens this time, the earlier
    // cause is no longer known, and a general input/output error is reported instead.
    const int error = fd < 0 ? errno : EIO;
    if (fd >= 0) close(fd);
    return std::error_code(error, std::generic_category()).message();
}

// The whole file, or the reason it cannot be had: only a regular file within the binary scene cap
// is read (a FIFO, folder or device such as /dev/zero is refused before a byte is read).
bool read_disk_file(const std::string& path, std::string& data, std::string& error) {
    char why[ksc::utils::WHY_SIZE] = {};
    unsigned size = 0;
    unsigned char* bytes = ksc::utils::file_content_read_capped(
        path.c_str(), Utils::MAX_BINARY_SCENE_FILE_SIZE, &size, false, why, sizeof(why));
    // A reason that starts with "unable" is replaced by the system's own message, found by opening
    // the file again; a missing file then reads "No such file or directory". Other reasons are
    // passed on as they are.
    if (!bytes && why[0]) {
        // A missing file is told as before; a refused one with the refusal.
        error = strncmp(why, "unable", 6) == 0 ? open_error(path) : std::string(why);
        return false;
    }
    // Null with no reason but with a size means the file had content and no memory could be had
    // for it. Null with size 0 is the empty file, which falls through to success.
    if (!bytes && size > 0) {
        error = std::error_code(ENOMEM, std::generic_category()).message();
        return false;
    }
    // For an empty file data is not touched, so the caller has to pass in a string that is already
    // empty.
    if (bytes) data.assign(reinterpret_cast<const char*>(bytes), size);
    ksc::utils::file_content_free(bytes);
    return true; // an empty file is an empty text
}

} // namespace

// Fetches a file of the demo, trying the archives first and the disk only after them. It returns 1
// with the data, or 0 with the error text filled in.
int Core3D::read_demo_file(const char* zip_name, const char* name, const std::string& disk_path,
                           Core3D_DemoFile& file) {
    // Resetting first keeps data, path or the archive flag of an earlier read from surviving in a
    // reused object.
    file = Core3D_DemoFile();
    if (!name || !*name) {
        file.error = "no file name";
        return 0;
    }
    unsigned size = 0;
    if (unsigned char* bytes = get_buffer_from_main_scene_zip_data(zip_name, name, &size)) {
        file.data.assign(reinterpret_cast<const char*>(bytes), size);
        free_zip_buffer(bytes);
        // For an archive hit the path is the entry name, whereas for a disk read it is the full
        // disk path.
        file.path = name;
        file.from_archive = true;
        return 1;
    }
    // Set before the read, so that a failed result also tells which disk path was tried.
    file.path = disk_path;
    if (read_disk_file(disk_path, file.data, file.error)) return 1;
    file.data.clear();
    // The archive is mentioned only if there was one to search. The message then reads, for
    // instance, "No such file or directory, and the demo's archive has no entry main.lua".
    const bool named_zip = zip_name && *zip_name && strcmp(zip_name, "::zip::") != 0;
    if (named_zip || _data->main_scene_zip_buffer || !_data->main_scene_zip_filename.empty())
        file.error += std::string(", and the demo's archive has no entry ") + name;
    return 0;
}

int Core3D::load_script_file(SceneNodeScript* node) {
    return load_script_file_v2(node, true);
}

// Gives a script node its source text unless it already has one. The flag silences only the
// message about a failed read, not the result.
int Core3D::load_script_file_v2(SceneNodeScript* node, bool log_failure) {
    if (!node) return 0;
    Script* script = node->get_script();
    // Source that is already present counts as success, so a second call does not read the file
    // again.
    if (script->get_source_code() && script->get_source_code_len() > 0) return 1;
    const char* name = script->get_filename();
    // A script with neither source nor filename returns 0 without a log line, even when logging is
    // asked for.
    if (!name || !*name) return 0;

    // No separator is inserted between directory and name, so the demo directory has to end in a
    // slash: "demos/a/" and "main.lua" make "demos/a/main.lua".
    const std::string path =
        script->get_absolute_path_state() ? std::string(name) : get_demo_dir() + std::string(name);
    Core3D_DemoFile file;
    // The archive is searched by the name as the script gives it; the joined path is used only for
    // the disk.
    if (!read_demo_file(script->get_zip_filename(), name, path, file)) {
        if (log_failure)
            Utils::tracef_error("Lua/Python - loading %s failed (%s)", path.c_str(), file.error.c_str());
        return 0;
    }
    // Whole: Lua takes zero bytes in a text (in a comment, or a string).
    script->set_source_code(file.data);
    // A watched script is watched on disk at its place in the demo's folder wherever its first text
    // came from, as a shader stage is: that is where its edits are saved.
    const bool watched = script->get_update_from_file_state();
    if (file.from_archive && watched)
        Utils::tracef("Live coding: script %s - %s was read from the demo's archive; its edits are read "
                      "from %s on disk.",
                      node->get_name() ? node->get_name() : "", name, path.c_str());
    // After a disk read, or for a watched script, the filename becomes the disk path. An unwatched
    // script from an archive keeps its entry name.
    if (!file.from_archive || watched) script->set_filename(path.c_str());
    // An empty file on disk counts as a successful read, so the stored source is checked once more
    // before success is reported.
    return script->get_source_code() && script->get_source_code_len() > 0 ? 1 : 0;
}

} // namespace ksl
