// Audio through SDL: SDL's thread pulls bytes from the queued blocks and each
// block that runs out is handed back through the callback.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/audio.h"

namespace plat {
namespace {

// The queue holds the caller's blocks by pointer, so each block must outlive its time in the
// queue. The flags record each block's state: queued while waiting or playing, done once played or
// reset.
class sdl_audio_device final : public audio_device {
public:
    sdl_audio_device(const audio_format& f, audio_callback cb, void* instance) : audio_device(f, cb, instance) {}

    // If SDL_OpenAudioDevice fails after the subsystem has started, subsystem_ is already true, so
    // the destructor still quits the subsystem.
    bool open() {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            std::fprintf(stderr, "lumivex: SDL audio cannot start: %s\n", SDL_GetError());
            return false;
        }
        subsystem_ = true;
        SDL_AudioSpec want{};
        want.freq = format_.sample_rate;
        // Only 8 bits selects unsigned 8-bit samples; any other width is treated as signed 16-bit
        // in native byte order. The output is mono, in buffers of 512 samples.
        want.format = format_.bits_per_sample == 8 ? AUDIO_U8 : AUDIO_S16SYS;
        want.channels = 1;
        want.samples = 512;
        want.callback = &sdl_audio_device::pull;
        want.userdata = this;
        SDL_AudioSpec have{};
        // SDL converts to whatever the driver wants; we always see our format.
        id_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (id_ == 0) {
            std::fprintf(stderr, "lumivex: cannot open the audio device: %s\n", SDL_GetError());
            return false;
        }
        // This is the byte SDL reports as silence for the format; fill pads with it whenever the
        // queue has no data to give.
        silence_ = have.silence;
        // The device opens paused, and playback starts here, before the opened notification.
        SDL_PauseAudioDevice(id_, 0);
        notify(kAudioOpened, nullptr);
        return true;
    }

    // Closing the device first means no fill can run while the queue is cleared. Unlike reset, the
    // blocks lose their queued flag without being marked done or reported.
    ~sdl_audio_device() override {
        if (id_ != 0) {
            SDL_CloseAudioDevice(id_);  // waits for a running pull to end
            {
                std::lock_guard<std::mutex> lock(m_);
                for (audio_block* b : queue_) b->flags &= ~static_cast<uint32_t>(audio_block_queued);
                queue_.clear();
            }
            notify(kAudioClosed, nullptr);
        }
        if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    // This refuses null, empty, unprepared and already-queued blocks. Clearing done makes a block
    // that is queued again read as pending.
    bool write(audio_block* b) override {
        if (!b || !b->data || b->length == 0 || !(b->flags & audio_block_prepared) ||
            (b->flags & audio_block_queued))
            return false;
        std::lock_guard<std::mutex> lock(m_);
        b->flags = (b->flags | audio_block_queued) & ~static_cast<uint32_t>(audio_block_done);
        queue_.push_back(b);
        return true;
    }

    // Only fill stops consuming, and the device plays silence meanwhile. offset_ is kept, so
    // restart resumes in the middle of the block.
    bool pause() override {
        std::lock_guard<std::mutex> lock(m_);
        paused_ = true;
        return true;
    }

    bool restart() override {
        std::lock_guard<std::mutex> lock(m_);
        paused_ = false;
        return true;
    }

    // The notifications go out after the lock is released, so a callback that calls write again
    // does not block on m_.
    bool reset() override {
        std::deque<audio_block*> done;
        {
            std::lock_guard<std::mutex> lock(m_);
            done.swap(queue_);
            offset_ = 0;
            paused_ = false;
            for (audio_block* b : done)
                b->flags = (b->flags & ~static_cast<uint32_t>(audio_block_queued)) | audio_block_done;
        }
        for (audio_block* b : done) notify(kAudioBlockDone, b);
        return true;
    }

    bool paused() const override {
        std::lock_guard<std::mutex> lock(m_);
        return paused_;
    }

    size_t queued() const override {
        std::lock_guard<std::mutex> lock(m_);
        return queue_.size();
    }

    std::string driver() const override {
        const char* d = SDL_GetCurrentAudioDriver();
        return d ? d : "";
    }

private:
    static void SDLCALL pull(void* ud, Uint8* stream, int len) {
        static_cast<sdl_audio_device*>(ud)->fill(stream, static_cast<size_t>(len));
    }

    // Example: with len 1024 and a 300-byte front block at offset_ 100, fill copies 200 bytes,
    // marks that block done and takes the remaining 824 from the next block. Anything left
    // unfilled becomes silence.
    void fill(Uint8* out, size_t len) {
        // Reused across pulls so that SDL's thread does not allocate a new vector on each call;
        // only that thread touches it.
        std::vector<audio_block*>& done = finished_;
        done.clear();
        {
            std::lock_guard<std::mutex> lock(m_);
            while (!paused_ && len > 0 && !queue_.empty()) {
                audio_block* b = queue_.front();
                size_t n = std::min<size_t>(len, b->length - offset_);
                std::memcpy(out, b->data + offset_, n);
                out += n;
                len -= n;
                offset_ += n;
                if (offset_ >= b->length) {
                    queue_.pop_front();
                    offset_ = 0;
                    b->flags = (b->flags & ~static_cast<uint32_t>(audio_block_queued)) | audio_block_done;
                    done.push_back(b);
                }
            }
        }
        if (len > 0) std::memset(out, silence_, len);
        for (audio_block* b : done) notify(kAudioBlockDone, b);
    }

    mutable std::mutex m_;
    std::deque<audio_block*> queue_;
    std::vector<audio_block*> finished_;  // reused by the pulling thread
    // The number of bytes of the front block already handed to SDL.
    size_t offset_ = 0;
    bool paused_ = false;
    SDL_AudioDeviceID id_ = 0;
    Uint8 silence_ = 0;
    bool subsystem_ = false;
};

}  // namespace

// A failed open returns null, and destroying d shuts the audio subsystem down again.
std::unique_ptr<audio_device> open_sdl_audio(const audio_format& f, audio_callback cb, void* instance) {
    auto d = std::make_unique<sdl_audio_device>(f, cb, instance);
    if (!d->open()) return nullptr;
    return d;
}

}  // namespace plat
