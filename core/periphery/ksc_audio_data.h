// PCM audio frames exchanged between a producing thread (a decoder) and a consuming one (an output
// callback), plus the settings record that the engine hands to the audio plug-in.
#pragma once

#include <cstdint>

namespace ksc {

// A frame owns its PCM data. Frames in a queue belong to the queue until popped; the popper frees
// them with AudioData::del_audio_frame, so frames are always made and freed by the core library.
class AudioFrame {
public:
    AudioFrame();
    ~AudioFrame();
    AudioFrame(const AudioFrame&) = delete;
    AudioFrame& operator=(const AudioFrame&) = delete;

    int32_t id;
    int32_t number; // sequence number within its AudioData: 0, 1, 2 ...
    int32_t value1; // the producer's own; the queue never reads them
    int32_t value2;
    unsigned char* data; // capacity bytes
    unsigned int capacity;
    unsigned int length; // bytes of valid samples
    bool consumed;       // cleared by the producer when filled, set by the consumer when played
    bool ready;          // set by the producer when complete, cleared by the consumer
    float time;          // presentation time in seconds
};

class AudioData {
public:
    AudioData();
    ~AudioData();
    AudioData(const AudioData&) = delete;
    AudioData& operator=(const AudioData&) = delete;

    // Settings for the audio plug-in, written by the script thread only. Their meaning beyond the
    // names is the plug-in's.
    unsigned int format;
    unsigned int channels;
    unsigned int sample_rate;
    int32_t bits_per_sample;
    unsigned char* pcm_buffer; // made by alloc_pcm_buffer, freed by the destructor
    unsigned int pcm_buffer_size;
    unsigned int int_setting5;
    float real_setting2;
    float real_setting1;
    unsigned int int_setting6;

    // A new zero-filled frame, not queued, numbered in creation order. Null only when its memory
    // cannot be had. Frame numbering is not locked: one thread makes the frames of a record.
    AudioFrame* new_audio_frame(unsigned int size);
    void del_audio_frame(AudioFrame* frame); // null is ignored

    // The queue: push, pop, count and clear are locked against each other.
    int push_audio_frame(AudioFrame* frame); // queue length after the push; null is not queued
    AudioFrame* pop_audio_frame();           // the oldest frame, or null when empty
    AudioFrame* get_next_ready_audio_frame();
    AudioFrame* get_audio_frame(unsigned int size); // new_audio_frame, then queued
    int get_num_audio_frames();
    int get_num_ready_audio_frames();
    void kill_audio_frames();

    // format, channels, sample rate, bits per sample and the four numbered settings.
    void copy_from(const AudioData& other);
    // Replaces the PCM buffer with a zero-filled one of size bytes (the previous one is freed).
    void alloc_pcm_buffer(unsigned int size);

    // Tone generators, a and t as the callers give them.
    static float gen_sine_wave(float a, float t);
    static float gen_sawtooth(float a, float t);
    static float gen_square(float a, float t);
    static float gen_white_noise(float a, float t);
    // kind 1 sine, 2 sawtooth, 3 square, 4 white noise; others give 0.
    static float generator(float a, float t, int kind);

private:
    struct AudioDataHidden;
    AudioDataHidden* _hidden;
};

} // namespace ksc
