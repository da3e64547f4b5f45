/*
 * Turns a whole machine into one line of text so that two machines can be compared as strings. The
 * CPU's registers and cycle counts come first, then the machine's latches, the PPU, the board and
 * the sound, each section after " | ". Small register sets are written out value by value, while
 * memories go through fnv and appear as "name#hex". The sound section briefly replaces the
 * bridge's register copy to show what a save would write, then puts the old bytes back before
 * returning.
 */
#include "support/machine_look.h"

#include <cstdint>
#include <cstring>
#include <sstream>
#include <vector>

#include "core/apu_bridge.h"
#include "core/apu_core.h"
#include "core/apu_state.h"
#include "core/board_state.h"
#include "core/cart_mapper.h"
#include "core/cpu_context.h"
#include "core/nes.h"
#include "core/nes_ppu.h"
#include "core/state_extension.h"
#include "support/board_kit.h"

namespace kit {

namespace {

// Four lanes of eight bytes: the property tests look at 90 KB of memory many times
// a run, under the sanitizers too.
uint64_t fnv(const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    // Lane 0 starts mixed with n, so inputs that differ only in length start apart.
    uint64_t lane[4] = {1469598103934665603ull ^ n, 0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull};
    size_t i = 0;
    // Each round mixes 32 bytes, eight into each lane. The 0 to 31 bytes left over are folded into
    // the combined value one at a time below. For example, n = 70 takes two rounds (64 bytes) and
    // then six single bytes.
    for (; i + 32 <= n; i += 32) {
        for (int k = 0; k < 4; ++k) {
            uint64_t w;
            // memcpy reads the word without needing alignment, since data may start at any byte.
            // The word is in the machine's own byte order, so hashes compare only between runs on
            // the same kind of machine.
            std::memcpy(&w, p + i + 8 * k, 8);
            lane[k] = (lane[k] ^ w) * 0x9E3779B97F4A7C15ull;
            lane[k] ^= lane[k] >> 29;
        }
    }
    // Each lane gets a different multiplier, so two lanes holding the same value do not cancel
    // each other under xor.
    uint64_t h = lane[0] ^ (lane[1] * 3) ^ (lane[2] * 5) ^ (lane[3] * 7);
    for (; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

template <class T>
void bytes_of(std::ostringstream& out, const char* name, const T* p, size_t n) {
    out << ' ' << name << '=';
    // Each element is widened to long long, so uint8_t arrays print as numbers rather than as
    // characters.
    for (size_t i = 0; i < n; ++i) out << (i ? "," : "") << static_cast<long long>(p[i]);
}

void hash_of(std::ostringstream& out, const char* name, const void* p, size_t n) {
    // std::dec restores the stream's base; without it, every number written after the hash would
    // come out in hex.
    out << ' ' << name << '#' << std::hex << fnv(p, n) << std::dec;
}

}  // namespace

std::string hash_text(const void* data, size_t n) {
    std::ostringstream out;
    // This is the same hash as the "#" fields of machine_look, so a test can match a memory
    // against one of them.
    out << std::hex << fnv(data, n);
    return out.str();
}

std::string machine_look(NES& nes, size_t board_size) {
    std::ostringstream out;
    const cpu_context& c = g_cpu_context;
    out << "cpu a=" << int(c.a) << " x=" << int(c.x) << " y=" << int(c.y) << " p=" << int(c.p) << " s=" << int(c.s)
        << " pc=" << c.pc << " irq=" << int(c.irq_pending) << " jam=" << int(c.jammed) << " cycles=" << c.total_cycles
        << " stall=" << c.stall_cycles;
    uint32_t ideal_bits;
    // The first four bytes of ideal_cycles are printed as a 32-bit integer. This shows their exact
    // bits instead of a formatted number.
    std::memcpy(&ideal_bits, &nes.ideal_cycles, 4);
    out << " | nes 4017=" << int(nes.last_4017) << " strobe=" << int(nes.strobe) << " pads=" << int(nes.pad1_shift)
        << "," << int(nes.pad2_shift) << " sources=" << int(nes.pending_irq_sources) << " ideal=" << ideal_bits
        << " executed=" << nes.executed_cycles;
    hash_of(out, "ram", nes.ram, sizeof nes.ram);
    hash_of(out, "sram", nes.sram, sizeof nes.sram);

    const NES_PPU& p = *nes.ppu;
    out << " | ppu";
    bytes_of(out, "regs", p.regs, 8);
    out << " v=" << p.vram_addr << " t=" << p.temp_addr << " x=" << int(p.fine_x) << " w=" << int(p.write_toggle)
        << " buffer=" << int(p.read_buffer) << " oam=" << int(p.oam_addr) << " dma=" << int(p.dma_page)
        << " line=" << p.line;
    bytes_of(out, "bg", p.bg_palette, 16);
    bytes_of(out, "sp", p.sprite_palette, 16);
    hash_of(out, "oam", p.sprite_ram, sizeof p.sprite_ram);
    hash_of(out, "vram", p.vram, sizeof p.vram);
    hash_of(out, "decoded", p.decoded_vram, sizeof p.decoded_vram);

    cart_mapper& board = *nes.mapper;
    out << " | pages " << visible_pages(board, nes.sram, board_size);
    const auto fields = board_bytes(board);
    hash_of(out, "| board", fields.data(), fields.size());
    const std::vector<uint8_t> memory = state_fields_save([&](board_state& s) { board.state_memory(s); });
    hash_of(out, "memory", memory.data(), memory.size());

    out << " | sound";
    // The register bytes as the next save writes them. A save refreshes most of them
    // from the core, and nothing else reads them, so a machine that saved before
    // looks like one that did not.
    apu_bridge& apu = *nes.apu;
    uint8_t kept[sizeof apu.reg_shadow];
    std::memcpy(kept, apu.reg_shadow, sizeof kept);
    // Without a core there is nothing to snapshot, and the shadow is shown as it stands.
    if (apu.core) apu.snapshot_regs();
    bytes_of(out, "regs", apu.reg_shadow, sizeof apu.reg_shadow);
    // Putting the saved bytes back means a later look or save starts from the same shadow this one
    // found.
    std::memcpy(apu.reg_shadow, kept, sizeof kept);
    // A machine without a sound core has no "running#" field, so its text never equals that of a
    // machine with sound on.
    if (nes.apu->core) {
        // The channels and chips as they run, with the writes still waiting.
        const std::vector<uint8_t> sound = apu_state_save(*nes.apu->core);
        hash_of(out, "running", sound.data(), sound.size());
    }
    return out.str();
}

}  // namespace kit
