/*
 * Exercises the platform audio device through the headless fake device. Opening checks the format;
 * a block must be prepared before it is written; written blocks come back through the callback
 * with a done message in queue order; pause, restart and reset decide what plays and what is
 * handed back. sink counts each callback message and releases its semaphore once per finished
 * block, which the clock test uses to hold a writer to a ring of four blocks.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/audio.h"
#include "platform/faults.h"
#include "platform/headless.h"
#include "platform/threads.h"

namespace {

using namespace plat;

// What a block-queue sound manager keeps: counts per message.
struct sink {
    // The counters are atomic because the clock test starts a clock on the fake device while this
    // thread keeps writing and waiting.
    std::atomic<int> done{0}, opened{0}, closed{0}, other{0};
    std::vector<audio_block*> order;
    // The count starts at zero. The pause test shows this: four done messages leave a count of
    // exactly 4.
    semaphore free_blocks{0, 8};
    static void cb(audio_device*, uint32_t msg, void* inst, audio_block* b) {
        // inst is the pointer handed to open_audio, which is always &s here.
        auto* s = static_cast<sink*>(inst);
        if (msg == kAudioBlockDone) {
            ++s->done;
            s->order.push_back(b);
            // Each finished block gives one block back to a writer waiting on free_blocks.
            s->free_blocks.release();
        } else if (msg == kAudioOpened) {
            ++s->opened;
        } else if (msg == kAudioClosed) {
            ++s->closed;
        } else {
            // Any message other than these three lands here, so a nonzero count flags an
            // unexpected message.
            ++s->other;
        }
    }
};

class PlatAudio : public ::testing::Test {
protected:
    void SetUp() override {
        use_headless();
        for (int i = 0; i < 4; ++i) {
            // Each block is filled with its own byte, 0x80 + i, so a copy the fake keeps can be
            // matched to the block it came from.
            data[i].assign(368, static_cast<uint8_t>(0x80 + i));
            blocks[i].data = data[i].data();
            blocks[i].length = 368;
        }
    }
    std::vector<uint8_t> data[4];
    audio_block blocks[4];
    sink s;
};

TEST_F(PlatAudio, BlocksComeBackInOrderWithMessage957) {
    auto dev = open_audio({22050, 8, 1}, &sink::cb, &s);
    ASSERT_TRUE(dev);
    EXPECT_EQ(s.opened, 1);
    auto* fake = fake_audio_device::last();
    ASSERT_EQ(fake, dev.get());
    // A write is refused until prepare has been called on the block.
    EXPECT_FALSE(dev->write(&blocks[0])) << "not prepared";
    for (auto& b : blocks) ASSERT_TRUE(dev->prepare(&b));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(dev->write(&blocks[i]));
    // A queued block can't be written again or unprepared until it has come back.
    EXPECT_FALSE(dev->write(&blocks[0])) << "already queued";
    EXPECT_FALSE(dev->unprepare(&blocks[0])) << "still queued";
    EXPECT_EQ(dev->queued(), 3u);
    // play(2) plays two of the three queued blocks and returns 2, with one done callback per block
    // in the order they were written.
    EXPECT_EQ(fake->play(2), 2);
    EXPECT_EQ(s.done, 2);
    EXPECT_EQ(s.order, (std::vector<audio_block*>{&blocks[0], &blocks[1]}));
    EXPECT_TRUE(blocks[0].flags & audio_block_done);
    EXPECT_EQ(fake->written()[2], data[2]);
    EXPECT_EQ(fake->writes(), 3);
    // Once blocks[0] is done it is no longer queued, so unprepare now succeeds.
    EXPECT_TRUE(dev->unprepare(&blocks[0]));
    EXPECT_EQ(s.other, 0);
}

TEST_F(PlatAudio, PauseHoldsBlocksAndResetHandsThemBack) {
    auto dev = open_audio({22050, 16, 1}, &sink::cb, &s);
    ASSERT_TRUE(dev);
    auto* fake = fake_audio_device::last();
    for (auto& b : blocks) dev->prepare(&b);
    dev->pause();
    EXPECT_TRUE(dev->paused());
    for (auto& b : blocks) dev->write(&b);
    // All four blocks are queued, but while paused play returns 0.
    EXPECT_EQ(fake->play(4), 0) << "a paused device plays nothing";
    dev->restart();
    EXPECT_EQ(fake->play(1), 1);
    // One block played, and reset returns the other three. That makes four done messages and four
    // releases, and reset also clears the pause.
    EXPECT_TRUE(dev->reset());
    EXPECT_EQ(s.done, 4) << "reset returned the three still queued";
    EXPECT_EQ(dev->queued(), 0u);
    EXPECT_FALSE(dev->paused());
    EXPECT_EQ(s.free_blocks.count(), 4);
    // This is the unique_ptr reset, not the device's. Destroying the device sends the closed
    // message and clears fake_audio_device::last().
    dev.reset();
    EXPECT_EQ(s.closed, 1);
    EXPECT_EQ(fake_audio_device::last(), nullptr);
}

TEST_F(PlatAudio, AClockThreadPacesAWriterThroughASemaphore) {
    auto dev = open_audio({22050, 8, 1}, &sink::cb, &s);
    ASSERT_TRUE(dev);
    for (auto& b : blocks) dev->prepare(&b);
    // Four releases stand for four free blocks. Each wait below takes one and each done callback
    // gives one back, so at most four are in flight.
    for (int i = 0; i < 4; ++i) s.free_blocks.release();
    auto* fake = fake_audio_device::last();
    fake->start_clock(1);
    // Twelve blocks through a ring of four: each write waits for a free block.
    for (int i = 0; i < 12; ++i) {
        ASSERT_EQ(s.free_blocks.wait(5000), wait_result::signaled) << i;
        ASSERT_TRUE(dev->write(&blocks[i % 4]));
    }
    // Taking all four back means the last four writes have finished, so done is exactly 12 when
    // the clock stops.
    for (int i = 0; i < 4; ++i) ASSERT_EQ(s.free_blocks.wait(5000), wait_result::signaled);
    fake->stop_clock();
    EXPECT_EQ(s.done, 12);
}

TEST_F(PlatAudio, UnsupportedFormatsAndFailuresGiveNoDevice) {
    struct fmt_case {
        audio_format f;
    } bad[] = {{{22050, 8, 2}}, {{22050, 24, 1}}, {{4000, 8, 1}}, {{200000, 16, 1}}};
    for (auto& c : bad) EXPECT_FALSE(open_audio(c.f, &sink::cb, &s));
    // Only the next open fails. The identical open after it succeeds.
    fake_audio_device::fail_next_opens(1);
    EXPECT_FALSE(open_audio({22050, 8, 1}, &sink::cb, &s));
    EXPECT_TRUE(open_audio({22050, 8, 1}, &sink::cb, &s));
    inject_fault(fault::open_audio);
    EXPECT_FALSE(open_audio({44100, 16, 1}, &sink::cb, &s));
}

}  // namespace
