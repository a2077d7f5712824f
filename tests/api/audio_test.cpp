// kz_audio without its plug-in, which is not part of the system: every call answers its failure
// values and the module's listing stops at _stop_dump_.
#include <gtest/gtest.h>

#include "api_harness.h"

#include <string>
#include <vector>

namespace {

// Scripts call the sound functions one by one through the harness, and the numbers each returns
// are compared with a table of expected failure values. The plug-in lookup is checked once the
// table is done.
class AudioApiTest : public kstest::ApiTest {};

TEST_F(AudioApiTest, WithoutTheAudioPluginEveryCallAnswersItsFailureValues) {
    struct Case {
        const char* call;
        // An empty list means the call returns no value, which is not the same as {0}: sound_kill
        // expects {} while sound_play expects {0}.
        std::vector<double> results;
    };
    const Case cases[] = {
        {"kz_audio.sound_create('tone.wav', 0, 0)", {0}},
        {"kz_audio.sound_create_v3('tone.wav', 1)", {0}},
        {"kz_audio.sound_create_from_zip('', 'tone.wav', 0)", {0}},
        {"kz_audio.sound_create_from_sqlite3_blob(1, 0, 0)", {0}},
        {"kz_audio.sound_create_from_buffer(nil, 16, 0)", {0}},
        {"kz_audio.sound_create_v2(44100, 2, 5, 16, 500, 0, 0.6, 0.0)", {0}},
        {"kz_audio.sound_get_duration_ms(1)", {0}},
        {"kz_audio.sound_get_open_state(1)", {-1, 0}},
        {"kz_audio.sound_get_position_ms(1, 0)", {0}},
        {"kz_audio.sound_get_volume(1, 0)", {0}},
        {"kz_audio.sound_is_playing(1, 0)", {0}},
        {"kz_audio.sound_play(1)", {0}},
        {"kz_audio.sound_spectrum_get_num_values(1, 0)", {0}},
        {"kz_audio.sound_spectrum_get_value(1, 2, 0)", {0}},
        {"kz_audio.sound_kill(1)", {}},
        {"kz_audio.sound_set_volume(1, 0, 0.5)", {}},
        {"kz_audio.sound_update_audio_data_params(1, 44100, 2, 5, 16, 500, 0, 0.6, 0.0)", {}},
        {"kz_audio.update()", {}},
    };
    for (const Case& c : cases) {
        // The rows share one comparison, so the trace tells which call a mismatch belongs to.
        SCOPED_TRACE(c.call);
        EXPECT_EQ(c.results, numbers_of(std::string("return ") + c.call));
    }
    // Coming after the calls, this also shows that none of them brought a plug-in in.
    EXPECT_EQ(nullptr, ksl::Kernel::get()->get_plugin_fmod());
}

} // namespace
