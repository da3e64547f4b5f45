#include "core/machine_state.h"

#include <cmath>
#include <cstring>

#include "core/board_state.h"
#include "core/cpu_context.h"
#include "core/nes.h"
#include "core/nes_ppu.h"
#include "core/rom_image.h"

namespace {

// Between frames the frame loop's two counts stay within a few instructions and
// stall cycles of each other and far below 2^24, where a float still counts whole
// cycles. Sprite DMA adds 512 stall cycles a write, so even a program that does
// nothing else builds up far less than 2^20 of them.
constexpr double kMaxIdealCycles = 16777216.0;
constexpr int32_t kMaxCycleGap = 1 << 20;
constexpr int32_t kMaxStallCycles = 1 << 20;
constexpr uint16_t kLastLine = 311;

}  // namespace

machine_extras machine_extras::of(const NES& nes) {
    machine_extras m;
    m.game_crc = nes.rom->crc;
    const cpu_context& c = g_cpu_context;
    m.irq_pending = c.irq_pending ? 1 : 0;
    m.jammed = c.jammed ? 1 : 0;
    m.total_cycles = c.total_cycles;
    m.stall_cycles = c.stall_cycles;
    m.last_4017 = nes.last_4017;
    m.strobe = nes.strobe;
    m.pad1_shift = nes.pad1_shift;
    m.pad2_shift = nes.pad2_shift;
    m.pending_irq_sources = nes.pending_irq_sources;
    std::memcpy(&m.ideal_cycles_bits, &nes.ideal_cycles, sizeof m.ideal_cycles_bits);
    m.executed_cycles = nes.executed_cycles;
    const NES_PPU& p = *nes.ppu;
    std::memcpy(m.ppu_regs, p.regs + 2, sizeof m.ppu_regs);
    m.vram_addr = p.vram_addr;
    m.write_toggle = p.write_toggle;
    m.read_buffer = p.read_buffer;
    m.dma_page = p.dma_page;
    m.ppu_line = static_cast<uint16_t>(p.line);
    return m;
}

void machine_extras::fields(board_state& s) {
    s.u32(game_crc);
    s.flag(irq_pending);
    s.flag(jammed);
    s.u32(total_cycles);
    s.u32(stall_cycles);
    s.u8(last_4017);
    s.flag(strobe);
    s.u8(pad1_shift);
    s.u8(pad2_shift);
    s.u8(pending_irq_sources, NES::kIrqFrame | NES::kIrqDmc);
    s.u32(ideal_cycles_bits);
    s.u32(executed_cycles);
    s.u8s(ppu_regs);
    s.u16(vram_addr, 0x7FFF);  // v has fifteen bits
    s.flag(write_toggle);
    s.u8(read_buffer);
    s.u8(dma_page);
    s.u16(ppu_line);
}

std::string machine_extras::check() const {
    float ideal;
    std::memcpy(&ideal, &ideal_cycles_bits, sizeof ideal);
    if (!std::isfinite(ideal) || ideal < 0.0f || ideal > kMaxIdealCycles) return "its cycle count is out of range";
    const double gap = static_cast<double>(executed_cycles) - static_cast<double>(ideal);
    if (gap < -kMaxCycleGap || gap > kMaxCycleGap) return "its cycle counts disagree";
    if (stall_cycles < 0 || stall_cycles > kMaxStallCycles) return "its stall count is out of range";
    if (ppu_line > kLastLine) return "its PPU line is out of range";
    return "";
}

void machine_extras::apply(NES& nes) const {
    cpu_context& c = g_cpu_context;
    c.irq_pending = irq_pending;
    c.jammed = jammed;
    c.total_cycles = total_cycles;
    c.stall_cycles = stall_cycles;
    nes.last_4017 = last_4017;
    nes.strobe = strobe;
    nes.pad1_shift = pad1_shift;
    nes.pad2_shift = pad2_shift;
    nes.pending_irq_sources = pending_irq_sources;
    std::memcpy(&nes.ideal_cycles, &ideal_cycles_bits, sizeof ideal_cycles_bits);
    nes.executed_cycles = executed_cycles;
    NES_PPU& p = *nes.ppu;
    std::memcpy(p.regs + 2, ppu_regs, sizeof ppu_regs);
    p.vram_addr = vram_addr;
    p.write_toggle = write_toggle;
    p.read_buffer = read_buffer;
    p.dma_page = dma_page;
    p.line = ppu_line;
}
