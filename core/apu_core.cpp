// APU object, write rings and the status side.
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/apu_core.h"
#include "core/cpu_context.h"

// The core that every free function here works on; while it is null each guarded entry point
// returns at once.
apu_core* g_apu_core = nullptr;

namespace {

bool ring_full(const apu_ring& r) {
    // One slot always stays unused so that full (write one behind read) and empty (indexes equal)
    // can be told apart.
    return ((r.write_index + 1) & kApuRingMask) == (r.read_index & kApuRingMask);
}

void apply_ext_entry(apu_core& c, const apu_write& e) {
    const apu_ext_chip* chip = apu_ext_chip_for(c.ext_chip_flags);
    if (chip && chip->write) chip->write(c, e.address, e.value);
}

// A full ring gives up its oldest entry early rather than being overrun: the
// order of the writes is kept, only that one takes effect ahead of its time.
void ring_push(apu_core& c, apu_ring& r, uint32_t address, uint8_t value, bool ext) {
    if (ring_full(r)) {
        const apu_write oldest = r.entries[r.read_index & kApuRingMask];
        r.read_index = (r.read_index + 1) & kApuRingMask;
        if (ext) {
            apply_ext_entry(c, oldest);
        } else {
            apu_apply_write(oldest.address, oldest.value);
        }
    }
    apu_write& e = r.entries[r.write_index & kApuRingMask];
    // The stamp is the CPU cycle count at queuing time; apu_render applies the entry once its own
    // clock reaches it.
    e.stamp = g_cpu_context.total_cycles;
    e.address = address;
    e.value = value;
    r.write_index = (r.write_index + 1) & kApuRingMask;
}

// Table values are scaled by five so that aging by g_apu_frame_step counts in fifths of a frame: a
// table value of 10 gives 50, which runs out after 10 frames at step 5 and after 13 at step 4.
int32_t status_length(uint8_t value) { return apu_length_values[value >> 3] * 5; }

}  // namespace

apu_core* apu_create(int rate, int refresh, int bits) {
    // These are the same bounds apu_set_rates refuses; checking them first means a refused request
    // allocates nothing and leaves g_apu_core as it was.
    if (rate < kApuMinRate || rate > kApuMaxRate || refresh <= 0 || refresh > rate) return nullptr;
    void* mem = std::calloc(1, sizeof(apu_core));
    if (!mem) return nullptr;
    apu_core* core = new (mem) apu_core;
    std::memset(core, 0, sizeof(apu_core));
    g_apu_core = core;
    core->rect[0].ones_complement = 1;
    apu_set_rates(rate, refresh, bits);
    apu_reset();
    // These are set after apu_reset, which does not touch them, so a new core starts with every
    // channel audible and the two-tap filter.
    for (uint8_t& on : core->channel_on) on = 1;
    core->filter_type = 1;
    return core;
}

void apu_destroy(apu_core* core) {
    if (!core) return;
    // g_apu_core is cleared first, so later guarded calls find null rather than the freed block.
    if (g_apu_core == core) g_apu_core = nullptr;
    std::free(core);
}

void apu_clear_channels() {
    // There is no null check, so callers must have a current core; apu_reset checks before
    // calling.
    apu_core& c = *g_apu_core;
    std::memset(&c.rect, 0, sizeof c.rect);
    std::memset(&c.triangle, 0, sizeof c.triangle);
    std::memset(&c.noise, 0, sizeof c.noise);
    std::memset(&c.dmc, 0, sizeof c.dmc);
    c.rect[0].ones_complement = 1;
}

void apu_reset() {
    if (!g_apu_core) return;
    apu_core& c = *g_apu_core;
    c.render_clock = 0;
    std::memset(&c.write_queue, 0, sizeof c.write_queue);
    std::memset(&c.ext_queue, 0, sizeof c.ext_queue);
    c.ext_chip_flags = 0;

    apu_clear_channels();
    c.render_4015 = 0;
    c.status_4015 = 0;
    // Writing zero through both sides sets the fields derived through tables (envelope period,
    // duty threshold, DMC periods and others) to what a written zero gives, not to the plain zeros
    // of the clear.
    for (uint32_t a = 0x4000; a <= 0x4013; ++a) {
        apu_apply_write(a, 0);
        apu_sync_write(a, 0, static_cast<int>(a - 0x4000));
    }
    apu_apply_write(0x4015, 0);
    apu_sync_write(0x4015, 0, 0x15);

    apu_ext_reset_all(c);
    g_apu_frame_step = 5;
}

void apu_queue_write(uint32_t address, uint8_t value) {
    if (!g_apu_core) return;
    if (address < 0x4000 || address > 0x4017 || address == 0x4014 || address == 0x4016) return;
    ring_push(*g_apu_core, g_apu_core->write_queue, address, value, false);
}

void apu_sync_write(uint32_t address, uint8_t value, int index) {
    (void)address;
    if (!g_apu_core) return;
    apu_core& c = *g_apu_core;
    switch (index) {
    case 0:
    case 4:
        c.rect[index / 4].st_halt = (value >> 5) & 1;
        break;
    case 3:
    case 7: {
        const int ch = index / 4;
        c.rect[ch].st_length = status_length(value);
        if (c.status_4015 & (1 << ch)) c.rect[ch].st_on = 1;
        break;
    }
    case 8:
        c.triangle.st_halt = (value >> 7) & 1;
        break;
    case 11:
        c.triangle.st_length = status_length(value);
        if (c.status_4015 & 4) c.triangle.st_on = 1;
        // st_started lets apu_age_status_lengths age the triangle only after a $400B write;
        // disabling the channel in $4015 clears it again.
        c.triangle.st_started = 1;
        break;
    case 12:
        c.noise.st_halt = (value >> 5) & 1;
        break;
    case 15:
        c.noise.st_length = status_length(value);
        if (c.status_4015 & 8) c.noise.st_on = 1;
        break;
    case 16:
        c.dmc.st_period = apu_dmc_periods[value & 0xF];
        c.dmc.st_loop = (value >> 6) & 1;
        c.dmc.st_counter = 0;
        c.dmc.st_irq_on = (value >> 7) & 1;
        if (!(value & 0x80)) c.dmc.st_irq_flag = 0;
        break;
    case 19:
        // Bytes per sample: $01 gives 17 and $FF gives 4081.
        c.dmc.st_bytes_reload = value * 16 + 1;
        break;
    case 21:
        c.status_4015 = value;
        for (int ch = 0; ch < 2; ++ch) {
            if (!(value & (1 << ch))) {
                c.rect[ch].st_on = 0;
                c.rect[ch].st_length = 0;
            }
        }
        if (!(value & 4)) {
            c.triangle.st_on = 0;
            c.triangle.st_length = 0;
            c.triangle.st_started = 0;
        }
        if (!(value & 8)) {
            c.noise.st_on = 0;
            c.noise.st_length = 0;
        }
        if (value & 0x10) {
            // The sample restarts at full length only if the previous one had run out; otherwise
            // the remaining count carries on.
            if (c.dmc.st_bytes_left == 0) c.dmc.st_bytes_left = c.dmc.st_bytes_reload;
            c.dmc.st_on = 1;
        } else {
            c.dmc.st_bytes_left = 0;
            c.dmc.st_on = 0;
            c.dmc.st_irq_flag = 0;
        }
        break;
    default:
        break;
    }
}

uint8_t apu_read_status(uint32_t address) {
    // Any other address returns its high byte, which is 0x40 throughout $4000-$4017.
    if (address != 0x4015 || !g_apu_core) return static_cast<uint8_t>(address >> 8);
    const apu_core& c = *g_apu_core;
    uint8_t v = 0;
    // A channel reports playing only while it is on and its status-side length is still positive;
    // aging can push lengths below zero, which counts as ended.
    if (c.rect[0].st_on && c.rect[0].st_length > 0) v |= 0x01;
    if (c.rect[1].st_on && c.rect[1].st_length > 0) v |= 0x02;
    if (c.triangle.st_on && c.triangle.st_length > 0) v |= 0x04;
    if (c.noise.st_on && c.noise.st_length > 0) v |= 0x08;
    if (c.dmc.st_on) v |= 0x10;
    if (c.dmc.st_irq_flag) v |= 0x80;
    return v;
}

int apu_dmc_irq_sync(int32_t cycles) {
    // Empty spans and a DMC with no period yet step nothing, which also keeps the loop below from
    // running forever.
    if (!g_apu_core || cycles <= 0) return 0;
    apu_dmc& d = g_apu_core->dmc;
    if (d.st_period <= 0) return 0;
    // The whole span is stepped even after the sample ends inside it: the
    // idle bytes that follow keep the counter on the channel's clock, so the
    // next sample (re-armed from the interrupt) runs its full length.
    int raised = 0;
    d.st_counter -= cycles;
    while (d.st_counter < 0) {
        // Each wrap of the counter is one byte of eight bits. For example, with st_period 100 and
        // the counter at 0, a span of 2000 cycles drives it to -2000, and three wraps of 800 bring
        // it to 400, consuming three bytes.
        d.st_counter += d.st_period * 8;
        if (d.st_bytes_left == 0) continue;
        // Only the byte that brings the count to zero ends the sample; a looping sample reloads
        // its length and drops any pending interrupt.
        if (--d.st_bytes_left != 0) continue;
        if (d.st_loop) {
            d.st_bytes_left = d.st_bytes_reload;
            d.st_irq_flag = 0;
        } else {
            d.st_on = 0;
            if (d.st_irq_on) {
                d.st_irq_flag = 1;
                raised = 1;
            }
        }
    }
    return raised;
}

void apu_age_status_lengths() {
    if (!g_apu_core) return;
    apu_core& c = *g_apu_core;
    const int32_t f = g_apu_frame_step;
    for (apu_rect& r : c.rect) {
        if (!r.st_halt && r.st_length > 0) r.st_length -= f;
    }
    apu_triangle& t = c.triangle;
    if (t.st_started && t.st_length > 0 && !t.st_halt) t.st_length -= f;
    apu_noise& n = c.noise;
    if (!n.st_halt && n.st_length > 0) n.st_length -= f;
}

void apu_queue_ext_write(uint32_t address, uint8_t value) {
    if (!g_apu_core) return;
    ring_push(*g_apu_core, g_apu_core->ext_queue, address, value, true);
}

uint8_t apu_ext_read(uint32_t address) {
    if (!g_apu_core) return 0;
    // Only the Namco 163 kind keeps reads in order with its queued writes.
    if (apu_ext_selected_kind(g_apu_core->ext_chip_flags) == APU_EXT_N163) {
        // The read goes into the ring as an event with bit 16 set and value 0, so the chip's write
        // handler sees it in order with the writes around it.
        ring_push(*g_apu_core, g_apu_core->ext_queue, address | kApuExtReadEvent, 0, true);
    }
    return 0;
}
