/*
 * Makes numbered, zero-filled PCM frames and passes them between threads through a first-in,
 * first-out queue of pointers. A frame starts outside the queue, belongs to it from push to pop,
 * and then belongs to whoever popped it. One lock guards the queue, while the frame counter and
 * the settings are outside it. The tone functions at the end are stateless and work out one sample
 * per call.
 */
#include "periphery/ksc_audio_data.h"

#include "base/ksc_global_id.h"
#include "base/ksc_math.h"
#include "base/ksc_thread.h"

#include <cmath>
#include <deque>
#include <new>

namespace ksc {

// A new frame counts as already played and not ready, so it looks empty until the producer fills
// it and flips both flags.
AudioFrame::AudioFrame()
    : id(GenId()), number(0), value1(0), value2(0), data(nullptr), capacity(0), length(0), consumed(true),
      ready(false), time(0.0f) {}

AudioFrame::~AudioFrame() {
    delete[] data;
}

struct AudioData::AudioDataHidden {
    int32_t next_frame_number = 0;
    ThreadLock lock;
    std::deque<AudioFrame*> queue;
};

namespace {

// Holds the lock for a scope, so each early return below releases it, and a returned size is read
// before the release.
class QueueLock {
public:
    explicit QueueLock(ThreadLock& lock) : _lock(lock) { _lock.acquire(); }
    ~QueueLock() { _lock.release(); }
    QueueLock(const QueueLock&) = delete;
    QueueLock& operator=(const QueueLock&) = delete;

private:
    ThreadLock& _lock;
};

} // namespace

AudioData::AudioData()
    : format(5), channels(2), sample_rate(44100), bits_per_sample(16), pcm_buffer(nullptr),
      pcm_buffer_size(0), int_setting5(500), real_setting2(0.0f), real_setting1(0.6f), int_setting6(0),
      _hidden(new AudioDataHidden()) {}

AudioData::~AudioData() {
    delete[] pcm_buffer;
    // Needs _hidden, so it must run before the delete below. Frames already popped are not reached
    // from here and stay with their holder.
    kill_audio_frames();
    delete _hidden;
}

AudioFrame* AudioData::new_audio_frame(unsigned int size) {
    AudioFrame* frame = new (std::nothrow) AudioFrame();
    if (!frame) return nullptr;
    // A size of 0 still gives a non-null pointer, so an empty frame is not mistaken for a failed
    // allocation.
    frame->data = new (std::nothrow) unsigned char[size]();
    if (!frame->data) {
        delete frame;
        return nullptr;
    }
    frame->capacity = size;
    // Taken only once both allocations have succeeded, so a failure leaves no gap in the
    // numbering.
    frame->number = _hidden->next_frame_number++;
    return frame;
}

void AudioData::del_audio_frame(AudioFrame* frame) {
    delete frame;
}

int AudioData::push_audio_frame(AudioFrame* frame) {
    QueueLock guard(_hidden->lock);
    // A queued null would read as an empty queue to the consumer while still being counted.
    if (frame) _hidden->queue.push_back(frame);
    return static_cast<int>(_hidden->queue.size());
}

AudioFrame* AudioData::pop_audio_frame() {
    QueueLock guard(_hidden->lock);
    if (_hidden->queue.empty()) return nullptr;
    AudioFrame* frame = _hidden->queue.front();
    _hidden->queue.pop_front();
    return frame;
}

AudioFrame* AudioData::get_next_ready_audio_frame() {
    return pop_audio_frame();
}

AudioFrame* AudioData::get_audio_frame(unsigned int size) {
    AudioFrame* frame = new_audio_frame(size);
    if (frame) push_audio_frame(frame);
    return frame;
}

int AudioData::get_num_audio_frames() {
    QueueLock guard(_hidden->lock);
    return static_cast<int>(_hidden->queue.size());
}

int AudioData::get_num_ready_audio_frames() {
    return get_num_audio_frames();
}

void AudioData::kill_audio_frames() {
    std::deque<AudioFrame*> dropped;
    {
        QueueLock guard(_hidden->lock);
        // Swapping takes constant time under the lock; the frames are then freed outside it, so a
        // thread pushing or popping does not wait for the deletes.
        dropped.swap(_hidden->queue);
    }
    for (AudioFrame* frame : dropped)
        delete frame;
}

// Leaves the PCM buffer, the queued frames and the frame counter of both records as they are.
void AudioData::copy_from(const AudioData& other) {
    sample_rate = other.sample_rate;
    channels = other.channels;
    format = other.format;
    bits_per_sample = other.bits_per_sample;
    int_setting5 = other.int_setting5;
    int_setting6 = other.int_setting6;
    real_setting1 = other.real_setting1;
    real_setting2 = other.real_setting2;
}

void AudioData::alloc_pcm_buffer(unsigned int size) {
    delete[] pcm_buffer;
    pcm_buffer = new (std::nothrow) unsigned char[size]();
    // A failed allocation leaves a null buffer of size 0, so the size never promises bytes that
    // are not there. The old contents are gone by then.
    pcm_buffer_size = pcm_buffer ? size : 0;
}

float AudioData::gen_sine_wave(float a, float t) {
    // Half a cycle per unit of a × t: with a = 1, t = 0.5 gives about 1 and t = 1 about 0.
    return sinf(t * 3.14159f * a);
}

float AudioData::gen_sawtooth(float, float t) {
    if (t == 0.0f) return 0.0f;
    return 2.0f / t - 1.0f;
}

float AudioData::gen_square(float, float t) {
    return t < 0.5f ? 1.0f : -1.0f;
}

float AudioData::gen_white_noise(float, float) {
    return Math::rnd(1.0f);
}

float AudioData::generator(float a, float t, int kind) {
    switch (kind) {
    case 1:
        return gen_sine_wave(a, t);
    case 2:
        return gen_sawtooth(a, t);
    case 3:
        return gen_square(a, t);
    case 4:
        return gen_white_noise(a, t);
    default:
        return 0.0f;
    }
}

} // namespace ksc
