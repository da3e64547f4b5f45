/*
 * open_audio checks the format and the open_audio fault hook, then hands the open to the active
 * backend; detail::open_fake_audio builds the fake device, failing a counted number of opens
 * first. The fake device holds pointers to queued blocks and copies of their bytes, and finishes
 * blocks only when play runs, from the caller or the clock thread. Finishing moves a block's flags
 * from queued to done and calls the callback after the lock is released. g_last tracks the most
 * recently constructed fake device for tests.
 */
#include "platform/audio.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/backend.h"
#include "platform/faults.h"
#include "platform/internal.h"

namespace plat {
namespace {
// Guards g_last against devices built or destroyed on other threads.
std::mutex g_last_mutex;
fake_audio_device* g_last = nullptr;
std::atomic<int> g_fail_opens{0};
constexpr size_t kKeepWritten = 1024;

// Requires mono, 8 or 16 bits and 8000-96000 Hz inclusive; 44100 Hz stereo fails.
bool format_ok(const audio_format& f) {
    return f.channels == 1 && (f.bits_per_sample == 8 || f.bits_per_sample == 16) && f.sample_rate >= 8000 &&
           f.sample_rate <= 96000;
}
}  // namespace

bool audio_device::prepare(audio_block* b) {
    if (!b || !b->data || b->length == 0) return false;
    // Keeps only the done bit and adds prepared.
    b->flags = (b->flags & audio_block_done) | audio_block_prepared;
    return true;
}

bool audio_device::unprepare(audio_block* b) {
    if (!b || (b->flags & audio_block_queued)) return false;
    // Clears prepared alone; done stays set.
    b->flags &= ~static_cast<uint32_t>(audio_block_prepared);
    return true;
}

std::unique_ptr<audio_device> open_audio(const audio_format& f, audio_callback cb, void* instance) {
    if (!format_ok(f) || take_fault(fault::open_audio)) return nullptr;
    return current_backend().open_audio(f, cb, instance);
}

namespace detail {
std::unique_ptr<audio_device> open_fake_audio(const audio_format& f, audio_callback cb, void* instance) {
    int n = g_fail_opens.load();
    while (n > 0) {
        // compare_exchange_weak reloads n on failure, so each concurrent open takes exactly one
        // failure until the count reaches 0.
        if (g_fail_opens.compare_exchange_weak(n, n - 1)) return nullptr;
    }
    if (!format_ok(f)) return nullptr;
    return std::make_unique<fake_audio_device>(f, cb, instance);
}
}  // namespace detail

// m guards queue, paused, written and writes; clock_m guards stop for the worker.
struct fake_audio_device::impl {
    mutable std::mutex m;
    std::deque<audio_block*> queue;
    bool paused = false;
    std::deque<std::vector<uint8_t>> written;  // the latest kKeepWritten blocks
    int writes = 0;
    std::thread clock;
    std::mutex clock_m;
    std::condition_variable clock_cv;
    bool stop = false;
};

fake_audio_device::fake_audio_device(const audio_format& f, audio_callback cb, void* instance)
    : audio_device(f, cb, instance), p_(std::make_unique<impl>()) {
    {
        std::lock_guard<std::mutex> lock(g_last_mutex);
        // A newer device replaces any earlier one here.
        g_last = this;
    }
    notify(kAudioOpened, nullptr);
}

fake_audio_device::~fake_audio_device() {
    // The worker is joined first, so its play cannot run during teardown.
    stop_clock();
    {
        std::lock_guard<std::mutex> lock(p_->m);
        // The queued bit is cleared with no callback; the blocks belong to the caller.
        for (audio_block* b : p_->queue) b->flags &= ~static_cast<uint32_t>(audio_block_queued);
        p_->queue.clear();
    }
    notify(kAudioClosed, nullptr);
    std::lock_guard<std::mutex> lock(g_last_mutex);
    // Only clears the entry if no newer device has replaced it.
    if (g_last == this) g_last = nullptr;
}

bool fake_audio_device::write(audio_block* b) {
    if (!b || !b->data || b->length == 0 || !(b->flags & audio_block_prepared) || (b->flags & audio_block_queued))
        return false;
    std::lock_guard<std::mutex> lock(p_->m);
    // Sets queued and clears done, so a reused block reads as not finished.
    b->flags = (b->flags | audio_block_queued) & ~static_cast<uint32_t>(audio_block_done);
    p_->queue.push_back(b);
    // The bytes are copied at write time, so later changes to the buffer do not alter the record.
    p_->written.emplace_back(b->data, b->data + b->length);
    // On the 1025th write, the oldest copy is dropped.
    if (p_->written.size() > kKeepWritten) p_->written.pop_front();
    ++p_->writes;
    return true;
}

bool fake_audio_device::pause() {
    std::lock_guard<std::mutex> lock(p_->m);
    p_->paused = true;
    return true;
}

bool fake_audio_device::restart() {
    std::lock_guard<std::mutex> lock(p_->m);
    p_->paused = false;
    return true;
}

bool fake_audio_device::reset() {
    std::deque<audio_block*> done;
    {
        std::lock_guard<std::mutex> lock(p_->m);
        // The queue is swapped out under the lock and the callbacks run after it is released, so a
        // callback may call back into the device without locking m twice.
        done.swap(p_->queue);
        p_->paused = false;
        for (audio_block* b : done) b->flags = (b->flags & ~static_cast<uint32_t>(audio_block_queued)) | audio_block_done;
    }
    for (audio_block* b : done) notify(kAudioBlockDone, b);
    return true;
}

bool fake_audio_device::paused() const {
    std::lock_guard<std::mutex> lock(p_->m);
    return p_->paused;
}

size_t fake_audio_device::queued() const {
    std::lock_guard<std::mutex> lock(p_->m);
    return p_->queue.size();
}

int fake_audio_device::play(int n) {
    std::vector<audio_block*> done;
    {
        std::lock_guard<std::mutex> lock(p_->m);
        // Paused is checked first, so a paused device finishes nothing; play(3) with two blocks
        // queued returns 2.
        while (!p_->paused && n-- > 0 && !p_->queue.empty()) {
            audio_block* b = p_->queue.front();
            p_->queue.pop_front();
            b->flags = (b->flags & ~static_cast<uint32_t>(audio_block_queued)) | audio_block_done;
            done.push_back(b);
        }
    }
    for (audio_block* b : done) notify(kAudioBlockDone, b);
    return static_cast<int>(done.size());
}

void fake_audio_device::start_clock(uint32_t period_ms) {
    // Joins any running worker before starting another.
    stop_clock();
    {
        std::lock_guard<std::mutex> lock(p_->clock_m);
        p_->stop = false;
    }
    p_->clock = std::thread([this, period_ms] {
        std::unique_lock<std::mutex> lock(p_->clock_m);
        while (!p_->stop) {
            // The predicate returns true once stop is set, which ends the loop; a timeout plays
            // one block. clock_m is released around play, so stop_clock can set stop in the
            // meantime.
            if (p_->clock_cv.wait_for(lock, std::chrono::milliseconds(period_ms), [this] { return p_->stop; })) break;
            lock.unlock();
            play(1);
            lock.lock();
        }
    });
}

void fake_audio_device::stop_clock() {
    {
        std::lock_guard<std::mutex> lock(p_->clock_m);
        p_->stop = true;
    }
    p_->clock_cv.notify_all();
    if (p_->clock.joinable()) p_->clock.join();
}

std::vector<std::vector<uint8_t>> fake_audio_device::written() const {
    std::lock_guard<std::mutex> lock(p_->m);
    return {p_->written.begin(), p_->written.end()};
}

int fake_audio_device::writes() const {
    std::lock_guard<std::mutex> lock(p_->m);
    return p_->writes;
}

fake_audio_device* fake_audio_device::last() {
    std::lock_guard<std::mutex> lock(g_last_mutex);
    return g_last;
}

// A negative count is stored as 0.
void fake_audio_device::fail_next_opens(int n) { g_fail_opens = n < 0 ? 0 : n; }

}  // namespace plat
