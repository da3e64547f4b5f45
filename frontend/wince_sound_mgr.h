#pragma once
// Wave-out sound: a ring of one-frame blocks of mono PCM queued to the audio
// device one per emulated frame. Handing out the next block waits until the
// device has finished with it, so while sound is on the device paces the
// emulation.
#include <atomic>
#include <cstdint>
#include <memory>

#include "core/sound_mgr.h"
#include "platform/audio.h"
#include "platform/threads.h"

class wince_sound_mgr : public sound_mgr {
public:
    // How long get_block waits for the device to hand a block back before it
    // decides the device has stalled.
    static constexpr uint32_t kDefaultBlockWaitMs = 500;
    // Ring sizes past this are refused: a bad BufferLength must not eat memory.
    static constexpr int kMaxBlocks = 1000;

    // Opens the default device for mono PCM at sample_rate with sample_bits
    // (8 unsigned, 16 signed) and makes block_count blocks of one frame each.
    // Throws "error" when the format is unusable or the device cannot be opened.
    wince_sound_mgr(int sample_rate, int sample_bits, int block_count, int frames_per_second);
    ~wince_sound_mgr() override;
    wince_sound_mgr(const wince_sound_mgr&) = delete;
    wince_sound_mgr& operator=(const wince_sound_mgr&) = delete;

    void spare1() override {}
    void pause() override;
    void restart() override;
    // Stops the device, takes every queued block back and returns to the
    // state right after construction (paused until the ring is full).
    void reset() override;
    bool get_block(int last_position, uint8_t** data, uint32_t* length) override;
    int submit_block() override;
    int get_buffer_length() override { return block_bytes_ * 2; }
    int get_position() override;
    bool is_null_device() override { return false; }

    // The device's completion callback (device thread): a finished block
    // lowers the queued count and frees its slot.
    static void wave_out_callback(plat::audio_device* dev, uint32_t msg, void* instance, plat::audio_block* block);

    // One frame of samples in bytes, made even; 0 for an unusable format.
    static int block_bytes_for(int sample_rate, int sample_bits, int frames_per_second);

    // Inspection (tests and diagnostics).
    int block_bytes() const { return block_bytes_; }
    int block_count() const { return block_count_; }
    int queued_count() const { return queued_.load(); }
    int free_blocks() const { return free_blocks_->count(); }
    bool restart_when_full() const { return restart_when_full_; }
    bool stalled() const { return stalled_; }
    int index() const { return index_; }
    plat::audio_device* device() const { return device_.get(); }
    // True while the ring block i is queued at the device.
    bool block_queued(int i) const;
    plat::audio_block* header(int i) { return i >= 0 && i < block_count_ ? &headers_[i] : nullptr; }
    void set_block_wait_ms(uint32_t ms) { block_wait_ms_ = ms; }

private:
    void on_block_done(plat::audio_block* block);
    void wait_for_returns();
    void pace_by_clock();

    int block_bytes_ = 0;
    int block_count_ = 0;
    int frames_per_second_ = 60;
    std::unique_ptr<uint8_t[]> ring_;
    std::unique_ptr<plat::audio_block[]> headers_;
    // One flag per block: set when written to the device, cleared by the
    // callback that hands it back. Only a block with its flag clear is filled.
    std::unique_ptr<std::atomic<uint8_t>[]> in_flight_;
    std::unique_ptr<uint8_t[]> scratch_;  // rendered into and dropped while the device stalls
    // Counts the blocks that may be filled next, not counting the one handed
    // out: starts at blocks - 1.
    std::unique_ptr<plat::semaphore> free_blocks_;
    plat::atomic_counter queued_{0};
    uint32_t position_toggle_ = 0;
    int index_ = 0;
    bool holding_ = true;  // block index_ is ours to fill
    bool restart_when_full_ = true;
    bool stalled_ = false;
    bool handed_scratch_ = false;
    uint32_t block_wait_ms_ = kDefaultBlockWaitMs;
    double next_due_ms_ = 0;
    // Declared last so it goes first: closing the device stops its callbacks
    // before anything they touch is freed.
    std::unique_ptr<plat::audio_device> device_;
};
