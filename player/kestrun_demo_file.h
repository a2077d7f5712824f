// Demo files: which kind a path names, and the loaders that replace the current demo with one built
// from it. The player loads a scrambled archive (its zip holds main.xml or main.bin), a zip holding
// main.bin, or a binary scene; the XML road is kept for callers that want plain XML scenes.
#pragma once

#include <string>

class KSLAPP_Settings;

namespace ksl {
class AppEngine;
}

// What the player loads, for messages that must tell the user.
constexpr const char* KSLAPP_DEMO_FILE_KINDS_TEXT = "a scrambled archive (KSLZ) made by kestrun-pack, a zip "
                                                    "file holding main.bin, or a binary scene file (K35T)";

// ---- Loading road: 1 on success, else 0 ----

// The demo given at start-up or asked for by a reload: archive, then zip with main.bin, then binary
// scene. Any other file (plain XML included) gives 0 and leaves the current demo alone.
int load_demo_file(KSLAPP_Settings& settings, ksl::AppEngine& app, const char* path);
// 1 when the file is a demo the player recognises. Archives are probed in a buffer of the probe's
// own: the buffer the running demo reads stays untouched.
int is_loadable_demo_file(KSLAPP_Settings& settings, ksl::AppEngine& app, const char* path);
// Why a file that load_demo_file refused is not loaded, when it is an archive that says so: "the
// archive is damaged" (cut, or not a zip once deciphered), "main.xml: " and the engine's reader's
// message, or no scene member. Empty when the file is simply not a kind the player loads.
std::string demo_file_failure_reason(ksl::AppEngine& app, const char* path);
// Replaces the demo with the built-in error scene; not counted as a loaded demo.
int load_error_scene(KSLAPP_Settings& settings, ksl::AppEngine& app);

// ---- Probes, 1 or 0 ----

int is_scrambled_archive(ksl::AppEngine& app, const char* path);
int is_xml_scene_file(ksl::AppEngine& app, const char* path);
int is_xml_scene_text(ksl::AppEngine& app, const char* text, unsigned length);
int is_binary_scene_file(ksl::AppEngine& app, const char* path);
int is_binary_scene_buffer(ksl::AppEngine& app, const unsigned char* data, unsigned length);
int is_scene_buffer(ksl::AppEngine& app, const unsigned char* data, unsigned length, bool is_xml);
int zip_file_has_scene(ksl::AppEngine& app, const char* path, const char* member, bool is_xml);
int zip_buffer_has_scene(ksl::AppEngine& app, unsigned char* data, unsigned length, const char* member,
                         bool is_xml);

// ---- Loaders: each removes the current demo and creates the next one, 1 on success ----

int load_zip_binary_scene(KSLAPP_Settings& settings, ksl::AppEngine& app, const char* zip_path);
int load_binary_scene_from_zip_buffer(KSLAPP_Settings& settings, ksl::AppEngine& app, unsigned char* buffer,
                                      unsigned length);
// A buffer that is no binary scene gives 0 and leaves the current demo running.
int load_binary_scene_buffer(KSLAPP_Settings& settings, ksl::AppEngine& app, unsigned char* data,
                             unsigned length);
int load_binary_scene_file(KSLAPP_Settings& settings, ksl::AppEngine& app, const char* path);
int load_binary_scene_file_checked(KSLAPP_Settings& settings, ksl::AppEngine& app, const char* path);
int load_xml_demo_file(KSLAPP_Settings& settings, ksl::AppEngine& app, const char* path);
int load_zip_xml_scene(KSLAPP_Settings& settings, ksl::AppEngine& app, const char* zip_path);
int load_xml_scene_from_zip_buffer(KSLAPP_Settings& settings, ksl::AppEngine& app, unsigned char* buffer,
                                   unsigned length);
int load_xml_scene_text(KSLAPP_Settings& settings, ksl::AppEngine& app, const char* text, unsigned length);
int load_xml_scene_file(KSLAPP_Settings& settings, ksl::AppEngine& app, const char* path);

// ---- Required player version of XML scenes ----

// 1 when the scene at `path` may be loaded by this player (also when it requires nothing), 0 when
// it requires a newer one; both outcomes are logged.
int check_scene_version(ksl::AppEngine& app, const char* path);
// The requirement last read by the engine against this player's version.
bool is_required_version_satisfied(ksl::AppEngine& app);
// The same for a requirement given as major, minor, patch, build (-1: not set).
bool is_required_version_satisfied(int major, int minor, int patch, int build);
