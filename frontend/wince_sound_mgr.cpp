#include "frontend/wince_sound_mgr.h"

#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "platform/time.h"

namespace {

// Blocks a reset hands back arrive on the resetting thread, but a block the
// device thread had just finished may still be on its way to the callback.
constexpr uint32_t kReturnWaitMs = 200;
// Behind the frame schedule by more than this, the fallback clock starts over.
constexpr double kMaxDriftMs = 500.0;

}  // namespace

int wince_sound_mgr::block_bytes_for(int sample_rate, int sample_bits, int frames_per_second) {
    if (sample_rate <= 0 || (sample_bits != 8 && sample_bits != 16) || frames_per_second <= 0) return 0;
    long long bytes = (static_cast<long long>(sample_rate) * sample_bits / 8) / frames_per_second;
    if (bytes & 1) ++bytes;
    if (bytes <= 0 || bytes > (1 << 20)) return 0;
    return static_cast<int>(bytes);
}

wince_sound_mgr::wince_sound_mgr(int sample_rate, int sample_bits, int block_count, int frames_per_second)
    : sound_mgr(sample_rate, sample_bits) {
    block_bytes_ = block_bytes_for(sample_rate, sample_bits, frames_per_second);
    if (block_bytes_ == 0 || block_count < 1 || block_count > kMaxBlocks) throw "error";
    block_count_ = block_count;
    frames_per_second_ = frames_per_second;

    // Everything the callback can touch exists before the device is opened.
    try {
        const size_t ring_bytes = static_cast<size_t>(block_count_) * static_cast<size_t>(block_bytes_);
        ring_.reset(new uint8_t[ring_bytes]);
        std::memset(ring_.get(), 0, ring_bytes);
        headers_.reset(new plat::audio_block[static_cast<size_t>(block_count_)]);
        in_flight_.reset(new std::atomic<uint8_t>[static_cast<size_t>(block_count_)]);
        scratch_.reset(new uint8_t[static_cast<size_t>(block_bytes_)]);
    } catch (const std::bad_alloc&) {
        throw "error";
    }
    for (int i = 0; i < block_count_; ++i) in_flight_[i].store(0);
    free_blocks_ = std::make_unique<plat::semaphore>(block_count_ - 1, block_count_);
    if (!free_blocks_->valid()) throw "error";

    plat::audio_format fmt;
    fmt.sample_rate = sample_rate;
    fmt.bits_per_sample = sample_bits;
    fmt.channels = 1;
    device_ = plat::open_audio(fmt, &wince_sound_mgr::wave_out_callback, this);
    if (!device_) throw "error";

    queued_.store(0);
    restart_when_full_ = true;
    device_->pause();  // nothing plays until the ring is full

    for (int i = 0; i < block_count_; ++i) {
        plat::audio_block& h = headers_[i];
        h = plat::audio_block{};
        h.data = ring_.get() + static_cast<size_t>(i) * static_cast<size_t>(block_bytes_);
        h.length = static_cast<uint32_t>(block_bytes_);
        h.user = static_cast<uintptr_t>(i);
        if (!device_->prepare(&h)) {
            device_.reset();
            throw "error";
        }
    }
    position_toggle_ = 0;
    index_ = 0;
    holding_ = true;
}

wince_sound_mgr::~wince_sound_mgr() {
    if (device_) {
        device_->restart();
        device_->reset();  // every queued block comes back here
        wait_for_returns();
        for (int i = 0; i < block_count_; ++i) device_->unprepare(&headers_[i]);
        // Closing waits for a callback in progress; none comes afterwards.
        device_.reset();
    }
}

void wince_sound_mgr::wave_out_callback(plat::audio_device*, uint32_t msg, void* instance,
                                        plat::audio_block* block) {
    if (!instance || msg != plat::kAudioBlockDone) return;
    static_cast<wince_sound_mgr*>(instance)->on_block_done(block);
}

void wince_sound_mgr::on_block_done(plat::audio_block* block) {
    if (!block) return;
    const uintptr_t i = block->user;
    if (i >= static_cast<uintptr_t>(block_count_) || block != &headers_[i]) return;
    // A block is counted back once, however often the device reports it.
    if (in_flight_[i].exchange(0) == 0) return;
    queued_.decrement();
    free_blocks_->release(1);
}

bool wince_sound_mgr::block_queued(int i) const {
    return i >= 0 && i < block_count_ && in_flight_[i].load() != 0;
}

void wince_sound_mgr::wait_for_returns() {
    // Real time on purpose: the device thread runs on the real clock.
    const auto start = std::chrono::steady_clock::now();
    // Back means counted and its slot released: a callback caught between
    // the two must finish before the count is put right.
    auto all_back = [this] {
        return queued_.load() <= 0 && free_blocks_->count() + (holding_ ? 1 : 0) >= block_count_;
    };
    while (!all_back()) {
        if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(kReturnWaitMs)) break;
        std::this_thread::yield();
    }
}

void wince_sound_mgr::pause() {
    device_->pause();
    restart_when_full_ = true;
}

void wince_sound_mgr::restart() { device_->restart(); }

void wince_sound_mgr::reset() {
    device_->reset();
    wait_for_returns();
    // Blocks the device never reported (it should not happen) are taken back
    // by hand, so that the count and the slots agree again.
    for (int i = 0; i < block_count_; ++i) {
        if (in_flight_[i].exchange(0) != 0) {
            queued_.decrement();
            free_blocks_->release(1);
        }
    }
    queued_.store(0);
    // First state: block 0 is ours, the other blocks - 1 are free.
    if (!holding_) free_blocks_->wait(0);
    while (free_blocks_->count() > block_count_ - 1) free_blocks_->wait(0);
    while (free_blocks_->count() < block_count_ - 1) free_blocks_->release(1);
    holding_ = true;
    handed_scratch_ = false;
    stalled_ = false;
    device_->pause();  // a reset device plays at once; ours waits for a full ring
    restart_when_full_ = true;
    index_ = 0;
    position_toggle_ = 0;
}

bool wince_sound_mgr::get_block(int, uint8_t** data, uint32_t* length) {
    if (!data || !length) return false;
    if (!holding_) {
        // While stalled, only take a block that is free right now.
        const uint32_t wait_ms = stalled_ ? 0 : block_wait_ms_;
        if (free_blocks_->wait(wait_ms) == plat::wait_result::signaled) {
            holding_ = true;
            stalled_ = false;
        } else {
            if (!stalled_) {
                stalled_ = true;
                next_due_ms_ = static_cast<double>(plat::tick_count());
            }
            pace_by_clock();
        }
    }
    if (holding_ && in_flight_[index_].load() != 0) {
        // A block came back out of order: ours is still at the device. Give
        // the slot back and never hand out a block the device still reads.
        free_blocks_->release(1);
        holding_ = false;
        if (!stalled_) {
            stalled_ = true;
            next_due_ms_ = static_cast<double>(plat::tick_count());
        }
    }
    if (!holding_) {
        std::memset(scratch_.get(), sample_bits == 8 ? 0x80 : 0, static_cast<size_t>(block_bytes_));
        *data = scratch_.get();
        *length = static_cast<uint32_t>(block_bytes_);
        handed_scratch_ = true;
        return true;
    }
    handed_scratch_ = false;
    *data = ring_.get() + static_cast<size_t>(index_) * static_cast<size_t>(block_bytes_);
    *length = static_cast<uint32_t>(block_bytes_);
    return true;
}

void wince_sound_mgr::pace_by_clock() {
    // The device does not take blocks: frames are dropped into silence and
    // the clock keeps them at the frame rate.
    const double period = 1000.0 / frames_per_second_;
    next_due_ms_ += period;
    double now = static_cast<double>(plat::tick_count());
    if (now - next_due_ms_ > kMaxDriftMs || next_due_ms_ - now > kMaxDriftMs) next_due_ms_ = now;
    while (now < next_due_ms_) {
        plat::sleep_ms(static_cast<uint32_t>(next_due_ms_ - now) + 1);
        now = static_cast<double>(plat::tick_count());
    }
}

int wince_sound_mgr::submit_block() {
    if (handed_scratch_ || !holding_) {
        handed_scratch_ = false;  // the silence stand-in goes nowhere
        return 0;
    }
    plat::audio_block* h = &headers_[index_];
    in_flight_[index_].store(1);
    queued_.increment();
    holding_ = false;
    if (!device_->write(h)) {
        // Not queued after all: the block is free again.
        in_flight_[index_].store(0);
        queued_.decrement();
        free_blocks_->release(1);
    }
    index_ = (index_ + 1) % block_count_;
    if (restart_when_full_ && queued_.load() >= block_count_) {
        device_->restart();
        restart_when_full_ = false;
    }
    return 0;
}

int wince_sound_mgr::get_position() {
    position_toggle_ = position_toggle_ ? 0 : 1;
    return static_cast<int>(position_toggle_);
}
