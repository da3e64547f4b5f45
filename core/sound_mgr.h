#pragma once
// The core plays through this interface only: a ring of PCM blocks, one per frame.
#include <cstdint>

class sound_mgr {
public:
    sound_mgr() = default;
    sound_mgr(int sample_rate, int sample_bits) : sample_rate(sample_rate), sample_bits(sample_bits) {}
    virtual ~sound_mgr() = default;
    virtual void spare1() = 0;
    virtual void pause() = 0;
    virtual void restart() = 0;
    virtual void reset() = 0;
    // The block to fill next. The position argument is not used.
    virtual bool get_block(int last_position, uint8_t** data, uint32_t* length) = 0;
    virtual int submit_block() = 0;
    virtual int get_sample_rate() { return sample_rate; }
    virtual int get_sample_bits() { return sample_bits; }
    virtual int get_buffer_length() = 0;
    // Changes whenever the next block may be rendered.
    virtual int get_position() = 0;
    virtual bool is_null_device() = 0;

protected:
    int sample_rate = 0;
    int sample_bits = 0;
};

// The machine's sound manager while sound is off.
class null_sound_mgr : public sound_mgr {
public:
    void spare1() override {}
    void pause() override {}
    void restart() override {}
    void reset() override {}
    bool get_block(int, uint8_t**, uint32_t*) override { return false; }
    int submit_block() override { return 0; }
    int get_buffer_length() override { return 0; }
    int get_position() override { return 0; }
    bool is_null_device() override { return true; }
};
