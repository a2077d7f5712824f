/*
 * Forwards sound requests to the audio plugin, which keeps the sounds and knows them by number.
 * Calls that create a sound reach the plugin through acquire, and the others through peek; without
 * a plugin they return 0. The create calls differ in their source, which is a file, a zip entry,
 * memory, a database blob or a format record, but all end in created, which stores the number and
 * reduces it to 1 or 0. The functions in ksl::api reshape a few of these calls for use from C++.
 */
#include "api/media/ksl_api_audio.h"
#include "api/common/ksl_api_plugins.h"

#include "api/common/ksl_api_sqlite3_blob.h"

#include "ksl_engine_services.h"

#include "base/ksc_utils_file.h"
#include "gpu/ksc_plugin_interfaces.h"
#include "periphery/ksc_audio_data.h"

#include <cstring>
#include <string>
#include <vector>

using ksl::api::core;

namespace {

// The dynamic_cast gives null both when there is no plugin and when the plugin does not implement
// ksc::Audio, so one null test in the callers covers both.
ksc::Audio* acquire() {
    return dynamic_cast<ksc::Audio*>(ksl_fmod_get_plugin());
}

// Asks the kernel services for their plugin instead of calling ksl_fmod_get_plugin, which only the
// create calls do.
ksc::Audio* peek() {
    return dynamic_cast<ksc::Audio*>(ksl::KernelServices::get()->get_plugin_fmod());
}

// The setting numbers match neither the parameter order nor the field names: setting1 goes to
// int_setting5, setting4 to int_setting6, setting3 to real_setting1 and setting2 to real_setting2.
// Callers must keep the order 1, 4, 3, 2, since two swapped floats would still compile.
void fill(ksc::AudioData& d, int sample_rate, int channels, int format, int bits, int setting1, int setting4,
          float setting3, float setting2) {
    d.format = static_cast<unsigned>(format);
    d.channels = static_cast<unsigned>(channels);
    d.sample_rate = static_cast<unsigned>(sample_rate);
    d.bits_per_sample = bits;
    d.int_setting5 = static_cast<unsigned>(setting1);
    d.real_setting2 = setting2;
    d.real_setting1 = setting3;
    d.int_setting6 = static_cast<unsigned>(setting4);
}

// The number is stored even when creation failed, so a 0 or negative value replaces what the
// caller had there. The pointer is not tested here; callers must have done so.
int created(int sound, int* id) {
    *id = sound;
    return sound > 0 ? 1 : 0;
}

} // namespace

int ksl_audio_update() {
    ksc::Audio* plugin = peek();
    return plugin ? plugin->update() : 0;
}

int ksl_audio_sound_create(const char* path, int absolute, int flag, int* id) {
    ksc::Audio* plugin = acquire();
    if (!plugin || !path || !id) return 0;
    // A relative path is appended to the scene graph's directory with no separator added, so that
    // directory has to end in one. Without a core the path is used as given.
    const std::string file =
        absolute || !core() ? std::string(path) : core()->get_scenegraph_directory() + std::string(path);
    // The decoder opens the file itself: never a FIFO, folder or device.
    if (!ksc::utils::file_regular_or_absent(file.c_str())) return 0;
    return created(plugin->sound_create(file.c_str(), flag != 0), id);
}

int ksl_audio_sound_create_from_zip(const char* zip, const char* file, int flag, int* id) {
    ksc::Audio* plugin = acquire();
    if (!plugin || !file || !id || !core()) return 0;
    unsigned size = 0;
    unsigned char* bytes = core()->get_buffer_from_main_scene_zip_data(zip, file, &size);
    if (!bytes || size == 0) {
        // A buffer can come back with size 0; it still belongs to the core's zip code and has to
        // be released.
        if (bytes) core()->free_zip_buffer(bytes);
        return 0;
    }
    // The result is held in a local so that the buffer is freed whether or not the sound was made.
    // The bytes are gone right after this call, so the plugin must not go on reading them.
    const int sound = plugin->sound_create_from_buffer(bytes, size, flag != 0);
    core()->free_zip_buffer(bytes);
    return created(sound, id);
}

int ksl_audio_sound_create_from_buffer(uint8_t* bytes, unsigned size, int flag, int* id) {
    ksc::Audio* plugin = acquire();
    // The bytes stay the caller's: they are neither freed nor kept here.
    if (!plugin || !bytes || size == 0 || !id) return 0;
    return created(plugin->sound_create_from_buffer(bytes, size, flag != 0), id);
}

// The blob is copied: SQLite's own copy lasts only until the next step.
int ksl_audio_sound_create_from_sqlite3_blob(int database, int column, int flag, int* id) {
    ksc::Audio* plugin = acquire();
    if (!plugin || !id) return 0;
    std::vector<unsigned char> copy;
    // An empty blob is refused like a failed read, before the plugin is asked.
    if (!ksl::api::sqlite3_column_blob_copy(database, column, &copy) || copy.empty()) return 0;
    return created(
        plugin->sound_create_from_buffer(copy.data(), static_cast<unsigned>(copy.size()), flag != 0), id);
}

int ksl_audio_sound_create_v2(int sample_rate, int channels, int format, int bits, int setting1, int setting4,
                              float setting3, float setting2, int* id) {
    ksc::Audio* plugin = acquire();
    if (!plugin || !id) return 0;
    ksc::AudioData record;
    fill(record, sample_rate, channels, format, bits, setting1, setting4, setting3, setting2);
    return created(plugin->sound_create_v2(&record), id);
}

int ksl_audio_sound_update_audio_data_params(int sound, int sample_rate, int channels, int format, int bits,
                                             int setting1, int setting4, float setting3, float setting2) {
    ksc::Audio* plugin = peek();
    // One null target stands for both a missing plugin and a sound without audio data.
    ksc::AudioData* target = plugin ? plugin->sound_get_audio_data(sound) : nullptr;
    if (!target) return 0;
    ksc::AudioData record;
    fill(record, sample_rate, channels, format, bits, setting1, setting4, setting3, setting2);
    target->copy_from(record);
    return 1;
}

int ksl_audio_sound_kill(int sound) {
    ksc::Audio* plugin = peek();
    if (!plugin) return 0;
    plugin->sound_kill(sound);
    // Means only that the plugin was asked; an unknown sound number also ends here.
    return 1;
}

int ksl_audio_sound_get_open_state(int sound, int* state, unsigned* value) {
    ksc::Audio* plugin = peek();
    if (!plugin || !state) return 0;
    *state = plugin->sound_get_open_state(sound, value);
    return 1;
}

int ksl_audio_sound_play(int sound, unsigned* channel) {
    ksc::Audio* plugin = peek();
    return plugin ? plugin->sound_play(sound, channel) : 0;
}

int ksl_audio_sound_is_playing(int sound, bool* playing, unsigned channel) {
    ksc::Audio* plugin = peek();
    if (!plugin || !playing) return 0;
    *playing = plugin->sound_is_playing(sound, channel);
    return 1;
}

int ksl_audio_sound_set_loop_state(int sound, bool loop) {
    ksc::Audio* plugin = peek();
    return plugin ? plugin->sound_set_loop_state(sound, loop) : 0;
}

int ksl_audio_sound_set_volume(int sound, float volume, unsigned channel) {
    ksc::Audio* plugin = peek();
    return plugin ? plugin->sound_set_volume(sound, volume, channel) : 0;
}

int ksl_audio_sound_get_volume(int sound, float* volume, unsigned channel) {
    ksc::Audio* plugin = peek();
    return plugin ? plugin->sound_get_volume(sound, volume, channel) : 0;
}

int ksl_audio_sound_set_paused(int sound, bool paused, unsigned channel) {
    ksc::Audio* plugin = peek();
    return plugin ? plugin->sound_set_paused(sound, paused, channel) : 0;
}

int ksl_audio_sound_get_duration_ms(int sound, unsigned* ms) {
    ksc::Audio* plugin = peek();
    return plugin ? plugin->sound_get_duration_ms(sound, ms) : 0;
}

int ksl_audio_sound_get_position_ms(int sound, unsigned* ms, unsigned channel) {
    ksc::Audio* plugin = peek();
    return plugin ? plugin->sound_get_position_ms(sound, ms, channel) : 0;
}

int ksl_audio_sound_spectrum_read(int sound, unsigned count, const char* text) {
    ksc::Audio* plugin = peek();
    return plugin ? plugin->sound_spectrum_read(sound, count, text) : 0;
}

int ksl_audio_sound_spectrum_get_num_values(int sound, unsigned* count, unsigned channel) {
    ksc::Audio* plugin = peek();
    return plugin ? plugin->sound_spectrum_get_num_values(sound, count, channel) : 0;
}

int ksl_audio_sound_spectrum_get_value(int sound, unsigned index, float* value, unsigned channel) {
    ksc::Audio* plugin = peek();
    return plugin ? plugin->sound_spectrum_get_value(sound, index, value, channel) : 0;
}

namespace ksl::api {

int audio_sound_create_from_buffer(void* bytes, unsigned size, int flag) {
    // Remains 0 if the call gives up early, but a failed creation may store a negative number, so
    // callers should test for a value above 0.
    int id = 0;
    ksl_audio_sound_create_from_buffer(static_cast<uint8_t*>(bytes), size, flag, &id);
    return id;
}

int audio_sound_is_playing(int sound, unsigned channel) {
    // Without a plugin this stays false, so "not playing" and "could not ask" look the same to the
    // caller.
    bool playing = false;
    ksl_audio_sound_is_playing(sound, &playing, channel);
    return playing ? 1 : 0;
}

void audio_sound_set_paused(int sound, unsigned channel, bool paused) {
    // The channel comes before the value in this function and after it in the one called. Both
    // bool and unsigned convert silently, so a swapped pair would compile.
    ksl_audio_sound_set_paused(sound, paused, channel);
}

void audio_sound_set_volume(int sound, unsigned channel, float volume) {
    ksl_audio_sound_set_volume(sound, volume, channel);
}

} // namespace ksl::api
