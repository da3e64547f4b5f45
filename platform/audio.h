#pragma once
// Audio output device for a block-queue sound manager: open a mono unsigned
// 8-bit or signed 16-bit stream at a rate, queue prepared blocks, and get a
// callback (message kAudioBlockDone) for each block when the device is done
// with it. The device pulls the queued blocks in order from its own thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace plat {

constexpr uint32_t kAudioOpened = 955;
constexpr uint32_t kAudioClosed = 956;
constexpr uint32_t kAudioBlockDone = 957;

struct audio_format {
    int sample_rate = 22050;
    int bits_per_sample = 8;  // 8 (unsigned) or 16 (signed, native endian)
    int channels = 1;         // only 1
};

enum : uint32_t { audio_block_prepared = 1, audio_block_queued = 2, audio_block_done = 4 };

struct audio_block {
    uint8_t* data = nullptr;
    uint32_t length = 0;     // bytes
    uint32_t flags = 0;      // audio_block_* bits, kept by the device
    uintptr_t user = 0;
};

class audio_device;
// Runs on the device's thread for kAudioBlockDone (and on the opening and
// closing thread for kAudioOpened / kAudioClosed). Keep it short: count the
// block and release a semaphore.
using audio_callback = void (*)(audio_device* dev, uint32_t msg, void* instance, audio_block* block);

class audio_device {
public:
    virtual ~audio_device() = default;  // closes; blocks still queued are dropped without callbacks
    const audio_format& format() const { return format_; }

    virtual bool prepare(audio_block* b);
    virtual bool unprepare(audio_block* b);  // false while the block is queued
    // Queues a prepared block (not already queued) for playing.
    virtual bool write(audio_block* b) = 0;
    // Paused: playing stops where it is and queued blocks wait.
    virtual bool pause() = 0;
    virtual bool restart() = 0;
    // Stops, and hands every queued block back (done, with its callback,
    // on the calling thread before this returns). The device is then not
    // paused.
    virtual bool reset() = 0;
    virtual bool paused() const = 0;
    virtual size_t queued() const = 0;
    virtual std::string driver() const = 0;

protected:
    audio_device(const audio_format& f, audio_callback cb, void* instance) : format_(f), cb_(cb), instance_(instance) {}
    void notify(uint32_t msg, audio_block* b) {
        if (cb_) cb_(this, msg, instance_, b);
    }
    audio_format format_;
    audio_callback cb_;
    void* instance_;
};

// Opens the active backend's device (SDL audio on the SDL backend, a fake
// device on the headless one). Null when the format is not mono u8/s16 at
// 8000-96000 Hz or the device cannot be opened.
std::unique_ptr<audio_device> open_audio(const audio_format& f, audio_callback cb, void* instance);

// A device that plays only when told: tests call play() to finish queued
// blocks (on the caller's thread, or on a worker with start_clock).
class fake_audio_device : public audio_device {
public:
    fake_audio_device(const audio_format& f, audio_callback cb, void* instance);
    ~fake_audio_device() override;
    bool write(audio_block* b) override;
    bool pause() override;
    bool restart() override;
    bool reset() override;
    bool paused() const override;
    size_t queued() const override;
    std::string driver() const override { return "fake"; }

    // Finishes up to n queued blocks (none while paused); returns how many.
    int play(int n = 1);
    // A worker thread that finishes one block every period_ms while not
    // paused; stopped by stop_clock or the destructor.
    void start_clock(uint32_t period_ms);
    void stop_clock();
    // Copies of the blocks written (the latest 1024) and the count of all writes.
    std::vector<std::vector<uint8_t>> written() const;
    int writes() const;

    // The last fake device opened (null when none or it is gone).
    static fake_audio_device* last();
    // Tests: the next n opens of the fake device fail.
    static void fail_next_opens(int n);

private:
    struct impl;
    std::unique_ptr<impl> p_;
};

}  // namespace plat
