// Sound calls of the scripting API over the optional audio plug-in ("FMOD"), which is not part of
// the system: without it every call answers 0 and writes nothing. The creators load it on first
// use; the other calls only look at the loaded one.
#pragma once

#include "api/ksl_api_frame.h"

#include <cstdint>

KSL_API_C int ksl_audio_update();
// The id the plug-in gave is written even when it is not above 0; 1 only when it is.
KSL_API_C int ksl_audio_sound_create(const char* path, int absolute, int flag, int* id);
KSL_API_C int ksl_audio_sound_create_from_zip(const char* zip, const char* file, int flag, int* id);
KSL_API_C int ksl_audio_sound_create_from_buffer(uint8_t* bytes, unsigned size, int flag, int* id);
KSL_API_C int ksl_audio_sound_create_from_sqlite3_blob(int database, int column, int flag, int* id);
KSL_API_C int ksl_audio_sound_create_v2(int sample_rate, int channels, int format, int bits, int setting1,
                                        int setting4, float setting3, float setting2, int* id);
KSL_API_C int ksl_audio_sound_update_audio_data_params(int sound, int sample_rate, int channels, int format,
                                                       int bits, int setting1, int setting4, float setting3,
                                                       float setting2);
KSL_API_C int ksl_audio_sound_kill(int sound);
KSL_API_C int ksl_audio_sound_get_open_state(int sound, int* state, unsigned* value);
KSL_API_C int ksl_audio_sound_play(int sound, unsigned* channel);
KSL_API_C int ksl_audio_sound_is_playing(int sound, bool* playing, unsigned channel);
KSL_API_C int ksl_audio_sound_set_loop_state(int sound, bool loop);
KSL_API_C int ksl_audio_sound_set_volume(int sound, float volume, unsigned channel);
KSL_API_C int ksl_audio_sound_get_volume(int sound, float* volume, unsigned channel);
KSL_API_C int ksl_audio_sound_set_paused(int sound, bool paused, unsigned channel);
KSL_API_C int ksl_audio_sound_get_duration_ms(int sound, unsigned* ms);
KSL_API_C int ksl_audio_sound_get_position_ms(int sound, unsigned* ms, unsigned channel);
KSL_API_C int ksl_audio_sound_spectrum_read(int sound, unsigned count, const char* text);
KSL_API_C int ksl_audio_sound_spectrum_get_num_values(int sound, unsigned* count, unsigned channel);
KSL_API_C int ksl_audio_sound_spectrum_get_value(int sound, unsigned index, float* value, unsigned channel);

namespace ksl::api {
// The Lua forms whose arguments come in another order than the C call's.
int audio_sound_create_from_buffer(void* bytes, unsigned size, int flag); // the id given
int audio_sound_is_playing(int sound, unsigned channel);
void audio_sound_set_paused(int sound, unsigned channel, bool paused);
void audio_sound_set_volume(int sound, unsigned channel, float volume);
} // namespace ksl::api
