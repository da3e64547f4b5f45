// One video frame: the CPU interleaved with the PPU line by line, the board
// called once per line, vertical blank with its NMI, the APU's interrupts and
// one frame of sound.
#include <cmath>

#include "core/apu_bridge.h"
#include "core/apu_core.h"
#include "core/cart_mapper.h"
#include "core/cpu_context.h"
#include "core/nes.h"
#include "core/nes_ppu.h"
#include "core/rom_image.h"
#include "core/screen_mgr.h"

namespace {

constexpr int kVisibleLines = 240;
constexpr uint32_t kFrameBytesPerLine = 272;

// A buffer the renderers can write 240 lines of 272 bytes into.
bool usable(const frame_buffer_desc& fb) {
    return fb.pixels && fb.pitch >= kFrameBytesPerLine && fb.height >= kVisibleLines;
}

}  // namespace

void NES::run_cpu_to_ideal() {
    const int32_t target = static_cast<int32_t>(ideal_cycles);  // truncates toward zero
    // After an overshoot the difference can be zero or negative; the CPU is
    // asked for it all the same (a zero run is skipped).
    if (target != executed_cycles) executed_cycles += cpu_execute(target - executed_cycles);
}

void NES::raise_pending_irq(uint8_t source) {
    cpu_context& c = g_cpu_context;
    if (c.jammed) return;
    if (c.p & 0x04) {
        if (!c.irq_pending) pending_irq_sources = 0;
        pending_irq_sources |= source;
        c.irq_pending = 1;  // taken by the CPU once I clears
        return;
    }
    cpu_irq();
}

uint8_t NES::emulate_frame(uint8_t draw) {
    // Renormalise so the float count never grows large enough to lose cycles.
    {
        const double whole = std::floor(static_cast<double>(ideal_cycles));
        int64_t n = whole < static_cast<double>(executed_cycles) ? static_cast<int64_t>(whole) : executed_cycles;
        if (n > 0) {
            ideal_cycles -= static_cast<float>(n);
            executed_cycles -= static_cast<int32_t>(n);
        }
    }
    const int32_t frame_start = executed_cycles;

    frame_buffer_desc fb{};
    if (draw) {
        if (!screen || !screen->lock(fb)) {
            draw = 0;
        } else if (!usable(fb)) {
            screen->unlock();
            draw = 0;
        }
    }

    const uint8_t mapper_no = rom->mapper_number;
    NES_PPU& p = *ppu;
    // The CPU's share of one line, then the board's line step.
    const auto run_line = [this](int line) {
        ideal_cycles += cycles_per_line;
        run_cpu_to_ideal();
        mapper->on_scanline(line);
    };
    if (exact_render) {
        p.start_frame(mapper_no);
        for (int line = 0; line < kVisibleLines; ++line) {
            run_line(line);
            if (draw)
                p.render_line(fb.pixels + static_cast<size_t>(line) * fb.pitch);
            else
                p.skip_line();
        }
    } else {
        if (draw)
            p.begin_frame(fb.pixels, fb.pitch);
        else
            p.start_frame(mapper_no);
        for (int line = 0; line < kVisibleLines; ++line) {
            run_line(line);
            if (draw)
                p.batch_line();
            else
                p.batch_skip_line();
        }
        if (draw) {
            if (p.snap_bg_on) p.flush_bg();
            if (p.snap_sprites_on) p.flush_sprites();
            p.out_pixels = nullptr;
        }
    }

    if (draw) screen->unlock();

    // The APU frame counter's interrupt, once per frame, unless $4017 masks it.
    if ((last_4017 & 0xC0) == 0) raise_pending_irq(kIrqFrame);

    const int last_line = pal ? 311 : 261;
    for (int line = kVisibleLines; line <= last_line; ++line) {
        if (line == 241) {
            p.regs[2] |= 0x80;
            mapper->on_vblank();
            ideal_cycles += 1.0f;
            run_cpu_to_ideal();
            if (p.regs[0] & 0x80) cpu_nmi();
            ideal_cycles += cycles_per_line - 1.0f;
            run_cpu_to_ideal();
            mapper->on_scanline(241);
            continue;
        }
        if (line == last_line) p.regs[2] &= 0x1F;  // vblank, sprite 0 and overflow end
        run_line(line);
    }

    apu->render_frame();
    if (apu->core) {
        apu_age_status_lengths();
        if (apu_dmc_irq_sync(static_cast<int32_t>(ideal_cycles) - frame_start)) raise_pending_irq(kIrqDmc);
    }
    return draw;
}
