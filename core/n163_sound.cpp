// Namco 163 wavetable sound in the log volume domain.
#include "core/n163_sound.h"

#include "core/apu_core.h"
#include "core/apu_state_fields.h"
#include "core/ext_log_tables.h"

namespace {

void n163_rates_changed(apu_core& c) {
    c.n163.step = ext_clock_step(static_cast<uint64_t>(c.sample_rate) * 45, 20);
}

void n163_reset(apu_core& c) {
    apu_n163_block& b = c.n163;
    b = apu_n163_block{};
    for (n163_channel& ch : b.channel) {
        ch.wave_length = 16u << 18;
        ch.volume_log = ext_lin_to_log(0);
    }
    b.channel_count = 8;
    b.auto_increment = 1;
    n163_rates_changed(c);
    b.master_volume = 32;
}

// The two 4-bit samples of a RAM byte, centred on 8, as log values.
void take_wave(apu_n163_block& b, uint8_t a) {
    const uint8_t value = b.ram[a];
    b.wave_log[2 * a] = ext_lin_to_log(((value & 0xF) - 8) * 4);
    b.wave_log[2 * a + 1] = ext_lin_to_log(((value >> 4) - 8) * 4);
}

void n163_write_data(apu_n163_block& b, uint8_t value) {
    const uint8_t a = b.address;
    b.ram[a] = value;
    take_wave(b, a);
    if (a >= 0x40) {
        const int k = (a - 0x40) >> 3;
        n163_channel& ch = b.channel[k];
        switch (a & 7) {
        case 0:
            ch.freq_low = value;
            ch.written |= 1;
            break;
        case 2:
            ch.freq_mid = value;
            ch.written |= 1;
            break;
        case 4:
            ch.freq_high = value;
            ch.written |= 2;
            break;
        case 6:
            ch.wave_address = value;
            break;
        case 7:
            ch.volume = value;
            ch.written |= 4;
            ch.count_field = (value >> 4) & 7;
            if (k == 7) b.channel_count = static_cast<uint8_t>(ch.count_field + 1);
            break;
        default:
            break;  // RAM only
        }
    }
    if (b.auto_increment) b.address = (a + 1) & 0x7F;
}

void n163_route(apu_core& c, uint32_t address, uint8_t value) {
    apu_n163_block& b = c.n163;
    if (address & kApuExtReadEvent) {
        if ((address & 0xFFFF) == 0x4800 && b.auto_increment) b.address = (b.address + 1) & 0x7F;
    } else if (address == 0x4800) {
        n163_write_data(b, value);
    } else if (address == 0xF800) {
        b.address = value & 0x7F;
        b.auto_increment = value >> 7;
    }
}

// What the registers written since the last sample change.
void take_registers(n163_channel& ch) {
    if (!ch.written) return;
    if (ch.written & 3) ch.freq = (ch.freq_low | ch.freq_mid << 8 | ch.freq_high << 16) & 0x3FFFF;
    if (ch.written & 2) {
        // 32 - (bits 2-4) samples: 32, 28, ... 4. A new length restarts the wave.
        const uint32_t length = (32u - (ch.freq_high & 0x1Cu)) << 18;
        if (length != ch.wave_length) {
            ch.wave_length = length;
            ch.phase = 0;
        }
    }
    if (ch.written & 4) ch.volume_log = g_lin_to_log[(ch.volume & 0xF) * 4];
    ch.written = 0;
}

void n163_render(apu_core& c, int32_t* mix, int n) {
    apu_n163_block& b = c.n163;
    const int first = 8 - b.channel_count;
    const int32_t update = b.channel_count << 20;  // the chip's clock is shared among them
    const int32_t step = static_cast<int32_t>(b.step);
    const uint32_t volume = static_cast<uint32_t>(b.master_volume);
    n163_channel ch[8];
    for (int i = first; i < 8; ++i) {
        ch[i] = b.channel[i];
        take_registers(ch[i]);
    }
    for (int k = 0; k < n; ++k) {
        int32_t sum = 0;
        for (int i = first; i < 8; ++i) {
            n163_channel& x = ch[i];
            x.counter -= step;
            while (x.counter < 0) {
                x.counter += update;
                x.phase += x.freq;
            }
            if (x.phase >= x.wave_length) x.phase %= x.wave_length;
            const uint32_t v = b.wave_log[(x.wave_address + (x.phase >> 18)) & 0xFF];
            sum += ext_log_to_lin(v + x.volume_log + volume, 8, 30);
        }
        mix[k] += sum >> 8;
    }
    for (int i = first; i < 8; ++i) b.channel[i] = ch[i];
}

// The step is the rate's, the master volume the reset's. A channel's register
// copies are its RAM bytes ($40 + 8k on), written together, and its frequency
// and volume follow from them (a register written since the last sample is
// taken again at the next one, with the same result): a restore rebuilds
// them, and the wave's log values from the RAM. A RAM byte no write reached
// since the reset has log values of 0 (no byte gives those), kept as a bit.
void n163_state(apu_core& c, apu_state_fields& f) {
    apu_n163_block& b = c.n163;
    for (n163_channel& ch : b.channel) {
        // Topped up by the update interval, at most eight channels' worth.
        f.field(ch.counter, 0, (int64_t{8} << 20) - 1, "n163 counter");
        // 32 - 4k samples, k = 0-7 (16 after the reset).
        f.multiple(ch.wave_length, int64_t{4} << 18, 1, 8, "n163 wave length");
        f.field(ch.phase, 0, int64_t{ch.wave_length} - 1, "n163 phase");
        f.bits(ch.written, 7, "n163 written registers");
    }
    f.flag(b.auto_increment, "n163 auto-increment");
    f.field(b.address, 0, 0x7F, "n163 address");
    f.field(b.channel_count, 1, 8, "n163 channel count");
    f.any(b.ram, "n163 sound RAM");
    uint8_t unwritten[16] = {};
    for (int a = 0; a < 128; ++a) {
        if (b.wave_log[2 * a] == 0 && b.wave_log[2 * a + 1] == 0) unwritten[a >> 3] |= 1u << (a & 7);
    }
    f.any(unwritten, "n163 unwritten RAM");
    if (!f.restoring()) return;
    for (int a = 0; a < 128 && f.ok(); ++a) {
        const bool fresh = (unwritten[a >> 3] >> (a & 7)) & 1;
        f.require(!fresh || b.ram[a] == 0, "n163 unwritten RAM");
        if (fresh) {
            b.wave_log[2 * a] = b.wave_log[2 * a + 1] = 0;
        } else {
            take_wave(b, static_cast<uint8_t>(a));
        }
    }
    for (int k = 0; k < 8; ++k) {
        n163_channel& ch = b.channel[k];
        const uint8_t* regs = b.ram + 0x40 + 8 * k;
        ch.freq_low = regs[0];
        ch.freq_mid = regs[2];
        ch.freq_high = regs[4];
        ch.wave_address = regs[6];
        ch.volume = regs[7];
        ch.count_field = (regs[7] >> 4) & 7;
        ch.freq = (ch.freq_low | ch.freq_mid << 8 | ch.freq_high << 16) & 0x3FFFF;
        ch.volume_log = g_lin_to_log[(ch.volume & 0xF) * 4];
    }
}

}  // namespace

const apu_ext_chip kN163Chip = {APU_EXT_N163, n163_reset, n163_rates_changed, n163_route,
                                n163_render, n163_state};
