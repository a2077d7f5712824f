/*
 * Checks a record of audio settings that also holds a PCM buffer and a queue of frames. A frame is
 * made by the record, either loose or already queued, then filled, pushed, popped and handed back
 * to the record to be freed. Loose and popped frames are the caller's to free, while those still
 * queued go with the record. The last tests cover the wave generators and the passing of frames
 * between two threads.
 */
#include "periphery/ksc_audio_data.h"

#include "base/ksc_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <thread>
#include <vector>

namespace {

// Stops at the first nonzero byte; a size of 0 gives true without reading the data.
bool all_zero(const unsigned char* data, unsigned size) {
    for (unsigned i = 0; i < size; ++i)
        if (data[i] != 0) return false;
    return true;
}

TEST(AudioData, NewRecordHasTheDefaultSettingsAndAnEmptyQueue) {
    ksc::AudioData a;
    EXPECT_EQ(a.format, 5u);
    EXPECT_EQ(a.channels, 2u);
    EXPECT_EQ(a.sample_rate, 44100u);
    EXPECT_EQ(a.bits_per_sample, 16);
    EXPECT_EQ(a.pcm_buffer, nullptr);
    EXPECT_EQ(a.pcm_buffer_size, 0u);
    EXPECT_EQ(a.int_setting5, 500u);
    EXPECT_EQ(a.real_setting2, 0.0f);
    EXPECT_EQ(a.real_setting1, 0.6f);
    EXPECT_EQ(a.int_setting6, 0u);
    EXPECT_EQ(a.get_num_audio_frames(), 0);
    // An empty queue answers null at once instead of waiting for a frame, which the consumer loop
    // of the thread test relies on.
    EXPECT_EQ(a.pop_audio_frame(), nullptr);
    EXPECT_EQ(a.get_next_ready_audio_frame(), nullptr);
}

TEST(AudioData, NewFramesAreNumberedZeroFilledAndNotQueued) {
    ksc::AudioData a;
    std::vector<ksc::AudioFrame*> frames;
    std::set<int> ids;
    for (unsigned size : {16u, 1u, 4096u})
        frames.push_back(a.new_audio_frame(size));
    // Making a frame does not queue it, so these three must be freed one by one below.
    EXPECT_EQ(a.get_num_audio_frames(), 0);
    for (int i = 0; i < 3; ++i) {
        ksc::AudioFrame* f = frames[i];
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->number, i);
        ASSERT_NE(f->data, nullptr);
        // The whole capacity is checked, because the length of a new frame is still 0 and would
        // cover nothing.
        EXPECT_TRUE(all_zero(f->data, f->capacity));
        EXPECT_EQ(f->length, 0u);
        EXPECT_TRUE(f->consumed);
        EXPECT_FALSE(f->ready);
        EXPECT_EQ(f->time, 0.0f);
        EXPECT_EQ(f->value1, 0);
        EXPECT_EQ(f->value2, 0);
        ids.insert(f->id);
    }
    EXPECT_EQ(frames[0]->capacity, 16u);
    EXPECT_EQ(frames[2]->capacity, 4096u);
    // The set drops duplicates, so a size of 3 proves that the three ids differ.
    EXPECT_EQ(ids.size(), 3u);
    for (ksc::AudioFrame* f : frames)
        a.del_audio_frame(f);
    a.del_audio_frame(nullptr);

    // Numbering is per record.
    ksc::AudioData b;
    // The first record has already handed out 0, 1 and 2, yet this one starts at 0 again.
    ksc::AudioFrame* f = b.new_audio_frame(8);
    EXPECT_EQ(f->number, 0);
    b.del_audio_frame(f);
}

TEST(AudioData, QueueIsFirstInFirstOut) {
    ksc::AudioData a;
    ksc::AudioFrame* pushed[3];
    for (int i = 0; i < 3; ++i) {
        pushed[i] = a.new_audio_frame(4);
        // A push returns the queue length after it, hence 1, 2 and 3.
        EXPECT_EQ(a.push_audio_frame(pushed[i]), i + 1);
    }
    EXPECT_EQ(a.push_audio_frame(nullptr), 3); // nothing queued for null
    EXPECT_EQ(a.get_num_audio_frames(), 3);
    // The test never sets the ready flag itself; queueing the frames is enough for them to be
    // counted here.
    EXPECT_EQ(a.get_num_ready_audio_frames(), 3);

    EXPECT_EQ(a.pop_audio_frame(), pushed[0]);
    // This call removes the frame as well as returning it. Three frames less one pop less this one
    // leaves 1, and the frame appended next makes the 2 expected below.
    EXPECT_EQ(a.get_next_ready_audio_frame(), pushed[1]);
    ksc::AudioFrame* queued = a.get_audio_frame(32); // made and appended in one step
    ASSERT_NE(queued, nullptr);
    // Numbers go on from the frames made so far, 0 to 2, whatever has left the queue since.
    EXPECT_EQ(queued->number, 3);
    EXPECT_EQ(a.get_num_audio_frames(), 2);
    EXPECT_EQ(a.pop_audio_frame(), pushed[2]);
    EXPECT_EQ(a.pop_audio_frame(), queued);
    EXPECT_EQ(a.pop_audio_frame(), nullptr);
    for (ksc::AudioFrame* f : {pushed[0], pushed[1], pushed[2], queued})
        a.del_audio_frame(f);
}

// The pointers returned by get_audio_frame are dropped on purpose: the queue holds the frames, and
// both ways of emptying it have to free them.
TEST(AudioData, KillAndDestructionFreeQueuedFrames) {
    ksc::AudioData a;
    for (int i = 0; i < 4; ++i)
        a.get_audio_frame(64);
    a.kill_audio_frames();
    EXPECT_EQ(a.get_num_audio_frames(), 0);
    EXPECT_EQ(a.pop_audio_frame(), nullptr);

    // The leak checker sees anything the destructor leaves behind.
    ksc::AudioData* b = new ksc::AudioData();
    for (int i = 0; i < 4; ++i)
        b->get_audio_frame(64);
    b->alloc_pcm_buffer(256);
    delete b;
}

// Each setting gets a value that differs from its default and from the other settings, so a field
// that is skipped or swapped shows up.
TEST(AudioData, CopyFromTakesTheEightSettingsOnly) {
    ksc::AudioData src, dst;
    src.sample_rate = 48000;
    src.channels = 1;
    src.format = 7;
    src.bits_per_sample = 24;
    src.int_setting5 = 11;
    src.int_setting6 = 12;
    src.real_setting1 = 1.5f;
    src.real_setting2 = 2.5f;
    // The source gets a buffer and a queued frame so that copying either would be noticed. Sharing
    // the pointers would leave two records freeing the same memory.
    src.alloc_pcm_buffer(8);
    src.get_audio_frame(8);
    dst.copy_from(src);
    EXPECT_EQ(dst.sample_rate, 48000u);
    EXPECT_EQ(dst.channels, 1u);
    EXPECT_EQ(dst.format, 7u);
    EXPECT_EQ(dst.bits_per_sample, 24);
    EXPECT_EQ(dst.int_setting5, 11u);
    EXPECT_EQ(dst.int_setting6, 12u);
    EXPECT_EQ(dst.real_setting1, 1.5f);
    EXPECT_EQ(dst.real_setting2, 2.5f);
    EXPECT_EQ(dst.pcm_buffer, nullptr);
    EXPECT_EQ(dst.get_num_audio_frames(), 0);
}

TEST(AudioData, PcmBufferIsZeroFilledAndReplaced) {
    ksc::AudioData a;
    a.alloc_pcm_buffer(100);
    ASSERT_NE(a.pcm_buffer, nullptr);
    EXPECT_EQ(a.pcm_buffer_size, 100u);
    EXPECT_TRUE(all_zero(a.pcm_buffer, 100));
    // Dirties the last byte of the first buffer, so that old contents carried into the larger one
    // would fail the zero check.
    a.pcm_buffer[99] = 1;
    a.alloc_pcm_buffer(300);
    EXPECT_EQ(a.pcm_buffer_size, 300u);
    EXPECT_TRUE(all_zero(a.pcm_buffer, 300));
}

TEST(AudioData, Generators) {
    struct Case {
        int kind;
        float a, t, expected;
    };
    // Kind 1 is sin(t · 3.14159 · a). Kind 2 follows 2/t - 1 and ignores a: t = 0.5 gives 3 and t
    // = 4 gives -0.5, with t = 0 answered by 0 instead of a division. Kind 3 is 1 below t = 0.5
    // and -1 from there on. The kinds 0, 5 and -1 give 0.
    const Case cases[] = {
        {0, 1.0f, 0.25f, 0.0f},
        {5, 1.0f, 0.25f, 0.0f},
        {-1, 1.0f, 0.25f, 0.0f},
        {1, 1.0f, 0.5f, sinf(0.5f * 3.14159f * 1.0f)},
        // The constant is 3.14159, not pi: sin of it is about 2.65e-6, not 0.
        {1, 1.0f, 1.0f, sinf(1.0f * 3.14159f * 1.0f)},
        {1, 440.0f, 0.001f, sinf(0.001f * 3.14159f * 440.0f)},
        {2, 9.0f, 0.0f, 0.0f},
        {2, 9.0f, 1.0f, 1.0f},
        {2, 9.0f, 0.5f, 3.0f},
        {2, 9.0f, 4.0f, -0.5f},
        {3, 9.0f, 0.49f, 1.0f},
        {3, 9.0f, 0.5f, -1.0f},
        {3, 9.0f, 2.0f, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + ", a " + std::to_string(c.a) + ", t " +
                     std::to_string(c.t));
        // Exact comparison works for the sine because the expected values use the same float
        // expression in the same order.
        EXPECT_EQ(ksc::AudioData::generator(c.a, c.t, c.kind), c.expected);
    }
    EXPECT_GT(ksc::AudioData::gen_sine_wave(1.0f, 1.0f), 1e-6f);
    EXPECT_EQ(ksc::AudioData::gen_sawtooth(0.0f, 1.0f), ksc::AudioData::generator(0.0f, 1.0f, 2));

    // White noise: the C library's generator, scaled into [0, 1).
    ksc::Math::srnd(7);
    std::vector<float> first;
    for (int i = 0; i < 100; ++i)
        first.push_back(ksc::AudioData::generator(3.0f, 9.0f, 4));
    // The same seed must replay the same sequence. The second pass calls the noise function
    // directly with other arguments, which shows that they have no influence.
    ksc::Math::srnd(7);
    for (int i = 0; i < 100; ++i) {
        float v = ksc::AudioData::gen_white_noise(0.0f, 0.0f);
        EXPECT_EQ(v, first[i]);
        EXPECT_GE(v, 0.0f);
        EXPECT_LT(v, 1.0f);
    }
}

// Two threads: the producer makes, fills and pushes frames while the consumer pops and frees them;
// every frame arrives once, in order, with its bytes.
TEST(AudioData, FramesPassFromAProducerThreadToAConsumerThread) {
    constexpr int kFrames = 2000;
    constexpr unsigned kBytes = 64;
    ksc::AudioData a;

    // All fields are written before the push. After it the frame belongs to the consumer, which
    // may already have freed it, so the producer must not touch it again.
    std::thread producer([&] {
        for (int i = 0; i < kFrames; ++i) {
            ksc::AudioFrame* f = a.new_audio_frame(kBytes);
            for (unsigned b = 0; b < kBytes; ++b)
                f->data[b] = static_cast<unsigned char>(i + b);
            f->length = kBytes;
            f->time = static_cast<float>(i) / 100.0f;
            f->value1 = i;
            f->consumed = false;
            f->ready = true;
            a.push_audio_frame(f);
        }
    });

    // These variables are written by the consumer alone and read here after both joins, so they
    // need no lock.
    int received = 0;
    bool in_order = true, bytes_ok = true;
    std::thread consumer([&] {
        while (received < kFrames) {
            ksc::AudioFrame* f = a.pop_audio_frame();
            // Null means that the queue is empty for the moment, not that the producer is done;
            // the count of received frames ends the loop.
            if (!f) {
                std::this_thread::yield();
                continue;
            }
            // The frame number equals the arrival count because one thread makes all frames of
            // this fresh record and pushes them in that order.
            if (f->number != received || f->value1 != received || !f->ready) in_order = false;
            // Byte b of frame i holds (i + b) modulo 256, so frame 300 starts with 44.
            for (unsigned b = 0; b < f->length; ++b)
                if (f->data[b] != static_cast<unsigned char>(received + b)) bytes_ok = false;
            a.del_audio_frame(f);
            ++received;
        }
    });
    producer.join();
    consumer.join();

    EXPECT_EQ(received, kFrames);
    EXPECT_TRUE(in_order);
    EXPECT_TRUE(bytes_ok);
    EXPECT_EQ(a.get_num_audio_frames(), 0);
}

} // namespace
