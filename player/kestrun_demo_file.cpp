/*
 * Finds out what kind of demo a path or buffer holds and swaps the running demo for one built from
 * it. The probes ask the engine about the content, the archive and zip steps bring main.xml or
 * main.bin into memory, and the loaders hand the bytes or the path to the demo management
 * functions through replace_demo. Where input is checked, that happens before the swap, because
 * the old demo is gone once it begins. The archive name and buffer registered with the engine are
 * shared state: the name has to be set before a scene is loaded, since the demo folder is taken
 * from it.
 */
#include "kestrun_demo_file.h"

#include "kestrun_archive.h"
#include "kestrun_demo.h"
#include "kestrun_demo_management.h"
#include "kestrun_settings.h"

#include "ksl_app_engine.h"

#include "base/ksc_utils_file.h"
#include "base/ksc_utils_zip.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using S = KSLAPP_Settings;
using App = ksl::AppEngine;

const char* const MAIN_XML = "main.xml";
const char* const MAIN_BIN = "main.bin";

// A member extracted from a zip, released with the zip reader's own free.
struct ZipMember {
    // Owned by this object. A copy would release the same block a second time, so keep a member as
    // a local and pass only its pointer on.
    unsigned char* data = nullptr;
    unsigned size = 0;
    ~ZipMember() { ksc::utils::zip_free(data); }
    // A member that was found but has no bytes counts as missing too, so loaders need a single
    // test.
    bool empty() const { return !data || size == 0; }
};

// Every loader removes the demo that runs, has the next one created, and counts it.
template <typename Create> int replace_demo(S& s, Create create) {
    // The old demo has to go first: creating stores the new object in g_run.demo, and this call in
    // the other order would delete the new demo.
    demo_terminate_and_delete();
    const int result = create();
    // Counted after creation and whatever the result. Starting from 0, the count is still 0 during
    // the first load, so reopen_trace_file_for_demo keeps the log then and may clear it from the
    // second load on.
    ++s.demo_load_count;
    return result;
}

// The scene member of a zip in memory, loaded by `load`; the engine then reads the demo's other
// files from the same buffer.
template <typename Load>
int load_scene_from_zip_buffer(App& app, unsigned char* buffer, unsigned length, const char* member,
                               Load load) {
    if (!buffer || length == 0) return 0;
    // Released when this function returns, so `load` may use the scene bytes only during its call,
    // whereas `buffer` has to outlive the demo that reads from it.
    ZipMember m;
    m.data = ksc::utils::zip_extract_file_from_memory(buffer, length, member, &m.size);
    if (m.empty()) return 0;
    // Registered only once the member has come out, so a failed extraction changes nothing in the
    // engine, and before `load`, so that the buffer is in place while the scene is built.
    app.core3d_set_main_scene_zip_buffer(buffer, length);
    return load(m.data, m.size);
}

// The demo's other files are found next to the archive it came from, whatever scene it holds, or in
// the application folder.
void set_demo_dir_from_archive(App& app) {
    // The name is read back from the engine, so a loader that works from an archive must register
    // it before it loads the scene. Null and empty both select the application folder.
    const char* zip = app.core3d_get_main_scene_zip_filename();
    if (zip && *zip) {
        app.set_demo_dir(ksc::utils::extract_dir_from_filename(zip).c_str());
    } else {
        app.set_demo_dir(app.get_app_directory());
    }
}

// Only a regular file goes to the probes: a FIFO, a folder or a device is refused once, by name,
// before any probe opens it.
bool is_regular_file(const char* path) {
    // The descriptor serves this test alone and is closed at once; the probes receive the path,
    // not the descriptor.
    const int fd = ksc::utils::file_open_regular(path, ~0ull, nullptr);
    if (fd < 0) return false;
    close(fd);
    return true;
}

// Why bytes that start as a binary scene do not read whole with the player's keys; empty when they
// do. A damaged binary scene is refused before the running demo is replaced, as a damaged XML scene
// is, instead of playing the error scene as if the demo had loaded.
const unsigned char* key(const char* text) {
    return reinterpret_cast<const unsigned char*>(text);
}

std::string binary_scene_damage(App& app, const unsigned char* data, unsigned length) {
    // Starts out empty, so a refusal for which the engine writes no message can be told apart and
    // gets the general text below.
    char message[512] = {0};
    if (app.core3d_check_binary_scene_from_memory(data, length, key(KSLAPP_SCENE_KEY_1),
                                                  KSLAPP_SCENE_KEY_1_LENGTH, key(KSLAPP_SCENE_KEY_2),
                                                  KSLAPP_SCENE_KEY_2_LENGTH, message, sizeof(message)) == 1)
        return "";
    return message[0] ? message : "the binary scene is damaged";
}

// The same for a binary scene file.
std::string binary_scene_file_damage(App& app, const char* path) {
    char message[512] = {0};
    if (app.core3d_check_binary_scene_file(path, key(KSLAPP_SCENE_KEY_1), KSLAPP_SCENE_KEY_1_LENGTH,
                                           key(KSLAPP_SCENE_KEY_2), KSLAPP_SCENE_KEY_2_LENGTH, message,
                                           sizeof(message)) == 1)
        return "";
    return message[0] ? message : "the binary scene is damaged";
}

// Why the archive's main.bin is refused; empty when it reads whole or the archive has none.
template <typename Extract> std::string binary_member_damage(App& app, Extract extract) {
    ZipMember m;
    m.data = extract(&m.size);
    if (m.empty()) return "";
    // The member's name is put in front of a reason only, for example "main.bin: the binary scene
    // is damaged"; a member that reads whole keeps the empty string that means no damage.
    const std::string why = binary_scene_damage(app, m.data, m.size);
    return why.empty() ? why : std::string(MAIN_BIN) + ": " + why;
}

} // namespace

// ---- Probes ----

int is_scrambled_archive(App& app, const char* path) {
    // Compared with 1, here and in the probes below, so that an engine answer other than 1, a
    // negative one included, counts as no.
    return app.core3d_is_ciphered_scene_file(path) == 1;
}

int is_xml_scene_file(App& app, const char* path) {
    return app.core3d_is_kestrun_xml(path) == 1;
}

int is_xml_scene_text(App& app, const char* text, unsigned length) {
    return app.core3d_is_kestrun_xml_from_memory(text, length) == 1;
}

int is_binary_scene_file(App& app, const char* path) {
    // The kind test and the null test are joined, so a null path never reaches the engine.
    return path && app.core3d_is_binary_scene_file(path) == 1;
}

int is_binary_scene_buffer(App& app, const unsigned char* data, unsigned length) {
    return data && length && app.core3d_is_binary_scene_buffer(data, length) == 1;
}

int is_scene_buffer(App& app, const unsigned char* data, unsigned length, bool is_xml) {
    return app.core3d_is_scene_file_from_memory(data, length, is_xml) == 1;
}

int zip_file_has_scene(App& app, const char* path, const char* member, bool is_xml) {
    return app.core3d_is_zip_scene_file(path, member, is_xml) == 1;
}

int zip_buffer_has_scene(App& app, unsigned char* data, unsigned length, const char* member, bool is_xml) {
    return app.core3d_is_zip_scene_file_from_memory(data, length, member, is_xml) == 1;
}

// ---- Loading road ----

int load_demo_file(S& s, App& app, const char* path) {
    // Refused before the engine's archive buffer is touched, so a missing path or a folder leaves
    // the running demo with the files it reads.
    if (!path || !is_regular_file(path)) return 0;
    // The running demo may read its files from the archive buffer: the engine lets go of it before
    // the next read replaces it.
    app.core3d_set_main_scene_zip_buffer(nullptr, 0);
    if (is_scrambled_archive(app, path)) {
        unsigned n = 0;
        unsigned char* buffer = read_scrambled_archive(s, path, &n);
        if (!buffer || n == 0) return 0;
        // main.xml is tried first, so it wins when an archive holds both members.
        if (zip_buffer_has_scene(app, buffer, n, MAIN_XML, true)) {
            // Must precede the load, which derives the demo folder from this name.
            app.core3d_set_main_scene_zip_filename(path);
            return load_xml_scene_from_zip_buffer(s, app, buffer, n);
        }
        if (zip_buffer_has_scene(app, buffer, n, MAIN_BIN, false)) {
            app.core3d_set_main_scene_zip_filename(path);
            return load_binary_scene_from_zip_buffer(s, app, buffer, n);
        }
        // Neither scene was found, so nothing will read the buffer. On the two roads above it is
        // kept, because the engine goes on reading the demo's files from it.
        free_archive_buffer(s);
        return 0;
    }
    // A plain zip is asked for main.bin only. One that holds just main.xml falls through to 0 here
    // and is served by load_xml_demo_file.
    if (zip_file_has_scene(app, path, MAIN_BIN, false)) return load_zip_binary_scene(s, app, path);
    if (is_binary_scene_file(app, path)) return load_binary_scene_file(s, app, path);
    return 0;
}

int is_loadable_demo_file(S&, App& app, const char* path) {
    if (!path || !is_regular_file(path)) return 0;
    if (is_scrambled_archive(app, path)) {
        std::vector<unsigned char> probe;
        if (!read_scrambled_archive_copy(path, probe) || probe.empty()) return 0;
        const unsigned n = static_cast<unsigned>(probe.size());
        return zip_buffer_has_scene(app, probe.data(), n, MAIN_XML, true) ||
               zip_buffer_has_scene(app, probe.data(), n, MAIN_BIN, false);
    }
    // Wider than load_demo_file: a zip with main.xml and a plain XML scene are recognised too, and
    // those two are loaded through load_xml_demo_file.
    return zip_file_has_scene(app, path, MAIN_XML, true) || zip_file_has_scene(app, path, MAIN_BIN, false) ||
           is_xml_scene_file(app, path) || is_binary_scene_file(app, path);
}

std::string demo_file_failure_reason(App& app, const char* path) {
    if (!path) return "";
    if (!is_scrambled_archive(app, path)) {
        // Same order as in load_demo_file, zip before bare binary scene, so the reason concerns
        // the content that would have been loaded.
        if (zip_file_has_scene(app, path, MAIN_BIN, false))
            return binary_member_damage(
                app, [&](unsigned* size) { return ksc::utils::zip_extract_file(path, MAIN_BIN, size); });
        return is_binary_scene_file(app, path) ? binary_scene_file_damage(app, path) : "";
    }
    // A private copy, so that asking for a reason cannot disturb the buffer a running demo reads.
    std::vector<unsigned char> zip;
    if (!read_scrambled_archive_copy(path, zip) || zip.empty()) return "";
    unsigned char* data = zip.data();
    const unsigned n = static_cast<unsigned>(zip.size());
    const char* const damaged = "the archive is damaged";
    // The first member listed decides, in the loader's order: both kinds return from inside the
    // loop, so main.bin is examined only when main.xml is not listed.
    for (const char* member : {MAIN_XML, MAIN_BIN}) {
        // Three outcomes: negative when the zip itself cannot be read, 0 when the member is not
        // listed, otherwise listed.
        const int listed = ksc::utils::zip_has_entry_from_memory(data, n, member);
        if (listed < 0) return damaged;
        if (listed == 0) continue;
        ZipMember m;
        m.data = ksc::utils::zip_extract_file_from_memory(data, n, member, &m.size);
        if (!m.data) return damaged; // listed, but its bytes do not come out whole
        if (strcmp(member, MAIN_XML) != 0) {
            const std::string why = binary_scene_damage(app, m.data, m.size);
            return why.empty() ? why : std::string(MAIN_BIN) + ": " + why;
        }
        char message[1024] = {0};
        // XML that passes the engine's reader gives an empty reason, even though the caller was
        // refused the file.
        if (app.core3d_check_xml_scene_from_memory(reinterpret_cast<const char*>(m.data), m.size, message,
                                                   sizeof(message)) == 1)
            return "";
        return std::string(MAIN_XML) + ": " + message;
    }
    return "the archive holds neither main.xml nor main.bin";
}

int load_error_scene(S&, App& app) {
    app.tracef("Loading error scene...");
    demo_terminate_and_delete();
    return demo_start_with_error_scene();
}

// ---- Zip members ----

int load_xml_scene_from_zip_buffer(S& s, App& app, unsigned char* buffer, unsigned length) {
    // The size travels with the text, as nothing here adds a terminator to the extracted bytes.
    return load_scene_from_zip_buffer(app, buffer, length, MAIN_XML, [&](unsigned char* data, unsigned size) {
        return load_xml_scene_text(s, app, reinterpret_cast<const char*>(data), size);
    });
}

int load_binary_scene_from_zip_buffer(S& s, App& app, unsigned char* buffer, unsigned length) {
    return load_scene_from_zip_buffer(app, buffer, length, MAIN_BIN, [&](unsigned char* data, unsigned size) {
        return load_binary_scene_buffer(s, app, data, size);
    });
}

int load_zip_binary_scene(S& s, App& app, const char* zip_path) {
    if (!zip_path) return 0;
    ZipMember m;
    m.data = ksc::utils::zip_extract_file(zip_path, MAIN_BIN, &m.size);
    if (m.empty()) {
        app.tracef_error("*** unable to extract main.bin from the compressed file %s", zip_path);
        return 0;
    }
    app.core3d_set_main_scene_zip_filename(zip_path);
    const int result = load_binary_scene_buffer(s, app, m.data, m.size);
    // Both paths are recorded after the load and whatever its result, but not when the extraction
    // failed, which has returned above.
    s.demofile = zip_path;
    s.reload_demo_zip = zip_path;
    return result;
}

int load_zip_xml_scene(S& s, App& app, const char* zip_path) {
    if (!zip_path) return 0;
    ZipMember m;
    m.data = ksc::utils::zip_extract_file(zip_path, MAIN_XML, &m.size);
    if (m.empty()) {
        app.tracef_error("*** unable to extract %s from the compressed file %s", MAIN_XML, zip_path);
        return 0;
    }
    // load_demo_file does not lead here, so a buffer left from an earlier archive is dropped on
    // this road itself, before the zip's name is registered.
    app.core3d_set_main_scene_zip_buffer(nullptr, 0);
    app.core3d_set_main_scene_zip_filename(zip_path);
    const int result = load_xml_scene_text(s, app, reinterpret_cast<const char*>(m.data), m.size);
    s.demofile = zip_path;
    // Set after the load so that it names the zip: the scene was opened as text in memory, and
    // demo_open_xml_text records no reload path.
    s.reload_demo_file = zip_path;
    return result;
}

// ---- Demo replacement ----

int load_binary_scene_buffer(S& s, App& app, unsigned char* data, unsigned length) {
    // The quick kind test comes first, then the full read with the keys. Both precede
    // replace_demo, so a refused buffer costs the user nothing.
    if (!data || length == 0 || app.core3d_is_binary_scene_buffer(data, length) != 1) return 0;
    if (!binary_scene_damage(app, data, length).empty()) return 0;
    return replace_demo(s, [&] {
        set_demo_dir_from_archive(app);
        return demo_load_binary_buffer(data, length);
    });
}

int load_binary_scene_file(S& s, App& app, const char* path) {
    // Checks the whole file without asking for its kind first; load_binary_scene_file_checked adds
    // that question in front.
    if (!path || !binary_scene_file_damage(app, path).empty()) return 0;
    return replace_demo(s, [&] { return demo_load_binary_file(path); });
}

int load_binary_scene_file_checked(S& s, App& app, const char* path) {
    if (!path || app.core3d_is_binary_scene_file(path) != 1) return 0;
    return load_binary_scene_file(s, app, path);
}

int load_xml_scene_text(S& s, App& app, const char* text, unsigned length) {
    if (!text || length == 0) return 0;
    // The text is not parsed beforehand: if it does not load, the old demo is already gone and the
    // error scene takes its place. A result of 1 therefore means that windows were built, not that
    // this text was shown.
    return replace_demo(s, [&] {
        set_demo_dir_from_archive(app);
        return demo_load_xml_text(text, length);
    });
}

int load_xml_scene_file(S& s, App&, const char* path) {
    // demo_load_xml_file tries the path as a zip first and clears the registered archive name, so
    // neither is done here.
    return replace_demo(s, [&] { return demo_load_xml_file(path); });
}

int load_xml_demo_file(S& s, App& app, const char* path) {
    if (!path) return 0;
    // The zip test goes first, and only a file without main.xml inside is probed as plain XML.
    if (zip_file_has_scene(app, path, MAIN_XML, true)) return load_zip_xml_scene(s, app, path);
    if (is_xml_scene_file(app, path)) return load_xml_scene_file(s, app, path);
    return 0;
}

// ---- Required player version ----

bool is_required_version_satisfied(int major, int minor, int patch, int build) {
    // Compared part by part; a part that is not set (negative) accepts everything after it.
    const int required[4] = {major, minor, patch, build};
    const int player[4] = {KSLAPP_VERSION_MAJOR, KSLAPP_VERSION_MINOR, KSLAPP_VERSION_PATCH,
                           KSLAPP_VERSION_BUILD};
    for (int i = 0; i < 4; ++i) {
        if (required[i] < 0 || required[i] < player[i]) return true;
        if (required[i] > player[i]) return false;
    }
    // All four parts are equal, which satisfies the requirement.
    return true;
}

bool is_required_version_satisfied(App& app) {
    return is_required_version_satisfied(app.getRequiredVersionMajor(), app.getRequiredVersionMinor(),
                                         app.getRequiredVersionPatch(), app.getRequiredVersionBuild());
}

int check_scene_version(App& app, const char* path) {
    // This call also makes the engine read the four parts fetched below, so it has to come before
    // them. A result of 0 lets the scene load without logging anything.
    if (!path || app.readXmlSceneVersionRequired(path) == 0) return 1;
    const int v[4] = {app.getRequiredVersionMajor(), app.getRequiredVersionMinor(),
                      app.getRequiredVersionPatch(), app.getRequiredVersionBuild()};
    if (!is_required_version_satisfied(app)) {
        char text[256] = {0};
        snprintf(text, sizeof(text),
                 "Scene file requires %s version %d.%d.%d.%d.\n\rCurrent %s version is %d.%d.%d.%d.\n\r"
                 "Loading scene file stopped.",
                 KSLAPP_PLAYER_NAME, v[0], v[1], v[2], v[3], KSLAPP_PLAYER_NAME, KSLAPP_VERSION_MAJOR,
                 KSLAPP_VERSION_MINOR, KSLAPP_VERSION_PATCH, KSLAPP_VERSION_BUILD);
        app.tracef("%s", text);
        return 0;
    }
    app.tracef("Current %s version is %d.%d.%d.%d.", KSLAPP_PLAYER_NAME, KSLAPP_VERSION_MAJOR,
               KSLAPP_VERSION_MINOR, KSLAPP_VERSION_PATCH, KSLAPP_VERSION_BUILD);
    // Parts not set are written "x", and so is everything after the first of them.
    std::string text = std::string("Scene file requires ") + KSLAPP_PLAYER_NAME + " version ";
    // For 2, 1, -1, -1 the first loop adds ".1" and stops at the third part, and the second loop
    // fills up to "2.1.x.x". With the major part unset, no number is written at all.
    if (v[0] >= 0) {
        text += std::to_string(v[0]);
        int i = 1;
        for (; i < 4 && v[i] != -1; ++i)
            text += "." + std::to_string(v[i]);
        for (; i < 4; ++i)
            text += ".x";
    }
    app.tracef("%s", text.c_str());
    return 1;
}
