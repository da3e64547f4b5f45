#include "mappers/mmc3.h"

#include <cstring>

#include "core/cpu_context.h"
#include "core/nes_ppu.h"
#include "core/rom_image.h"

namespace {

constexpr uint32_t kPrgPage = 0x2000;
constexpr uint32_t kChrPage = 0x400;

// Counts one line and reports whether the counter fires under `variant`.
// Only visible lines of frames that show background or sprites count.
bool mmc3_count_line(const NES_PPU* ppu, int line, uint8_t enabled, uint8_t& counter, uint8_t reload,
                     uint8_t variant) {
    if (!enabled || line < 0 || line >= 240) return false;
    if (!ppu || (ppu->regs[1] & 0x18) == 0) return false;
    const uint8_t old = counter;
    counter = static_cast<uint8_t>(old - 1);
    bool fire;
    switch (variant) {
    case 1: fire = counter == 0; break;
    case 2: fire = counter == 1; break;
    default: fire = old == 0; break;
    }
    if (!fire) return false;
    counter = reload;
    cpu_irq();  // an edge: lost while the I flag is set
    return true;
}

// Page number of host pointer p inside [base, base + count pages), or -1.
int64_t page_number(const uint8_t* p, const uint8_t* base, uint32_t count, uint32_t page_size) {
    if (!p || !base || count == 0) return -1;
    const auto a = reinterpret_cast<uintptr_t>(p);
    const auto b = reinterpret_cast<uintptr_t>(base);
    if (a < b || a - b >= uint64_t{count} * page_size) return -1;
    return static_cast<int64_t>((a - b) / page_size);
}

uint8_t crc_variant(uint32_t crc) {
    switch (crc) {
    case 0xDEBEA5A6:
    case 0xC5FEA9F2: return 1;
    case 0xD7A97B38: return 2;
    default: return 0;
    }
}

}  // namespace

bool cart_mapper::mmc3_irq_on_scanline(int line, uint8_t irq_enabled, uint8_t& irq_counter, uint8_t irq_reload) {
    return mmc3_count_line(ppu, line, irq_enabled, irq_counter, irq_reload, 0);
}

void cart_mapper_004::reset() {
    irq_variant = crc_variant(rom ? rom->crc : 0);
    std::memset(regs, 0, sizeof regs);

    prg_bank[0] = 0;
    prg_bank[1] = 1;
    sync_prg();

    g_cpu_context.page[2] = ram;
    cpu_rebase_live_pc();

    chr_bank[0] = 0;
    if (chr_page_count > 0) {
        chr_bank[1] = 2;
        chr_bank[2] = 4;
        chr_bank[3] = 5;
        chr_bank[4] = 6;
        chr_bank[5] = 7;
        sync_chr();
    } else {
        // Pattern RAM stays as the PPU's reset mapped it.
        for (int i = 1; i < 6; ++i) chr_bank[i] = 0;
    }

    irq_enabled = 0;
    irq_counter = 0;
    irq_reload = 0;
}

uint8_t cart_mapper_004::read_4018_5fff(uint16_t address) { return ram[(address - 0x4000u) & 0x1FFFu]; }

void cart_mapper_004::write_4018_5fff(uint16_t address, uint8_t value) { ram[(address - 0x4000u) & 0x1FFFu] = value; }

void cart_mapper_004::sync_prg() {
    const uint32_t n = prg_page_count;
    if (regs[0] & 0x40)
        set_prg_pages_8000(n - 2, prg_bank[1], prg_bank[0], n - 1);
    else
        set_prg_pages_8000(prg_bank[0], prg_bank[1], n - 2, n - 1);
}

void cart_mapper_004::sync_chr() {
    const uint32_t* r = chr_bank;
    uint32_t q[8];
    if (regs[0] & 0x80) {
        const uint32_t v[8] = {r[2], r[3], r[4], r[5], r[0], r[0] + 1, r[1], r[1] + 1};
        std::memcpy(q, v, sizeof q);
    } else {
        const uint32_t v[8] = {r[0], r[0] + 1, r[1], r[1] + 1, r[2], r[3], r[4], r[5]};
        std::memcpy(q, v, sizeof q);
    }
    if (chr_page_count > 0) {
        set_chr_pages(q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7]);
    } else {
        for (int i = 0; i < 8; ++i) set_vram_page(i, static_cast<int>(q[i] & 7));
    }
}

void cart_mapper_004::write_8000_ffff(uint16_t address, uint8_t value) {
    switch (address & 0xE001) {
    case 0x8000: {
        const uint8_t changed = regs[0] ^ value;
        regs[0] = value;
        if (changed & 0x40) sync_prg();
        if (changed & 0x80) sync_chr();
        break;
    }
    case 0x8001: {
        regs[1] = value;
        const int target = regs[0] & 7;
        if (target < 6) {
            const uint32_t v = target < 2 ? (value & 0xFEu) : value;
            if (chr_bank[target] == v) break;
            chr_bank[target] = v;
            sync_chr();
        } else {
            uint32_t& reg = prg_bank[target - 6];
            // Compared as written; R6 keeps only bits 0-3 and 6 of a value above 0x4F.
            if (reg == value) break;
            reg = (target == 6 && value > 0x4F) ? (value & 0x4Fu) : value;
            sync_prg();
        }
        break;
    }
    case 0xA000:
        regs[2] = value;
        if (rom && (rom->header[6] & 0x08)) break;  // four-screen: the board has its own name tables
        set_layout((value & 1) ? layout_horizontal : layout_vertical);
        break;
    case 0xA001: regs[3] = value; break;
    case 0xC000:
        regs[4] = value;
        irq_counter = value;
        break;
    case 0xC001:
        regs[5] = value;
        irq_reload = value;
        break;
    case 0xE000:
        regs[6] = value;
        irq_enabled = 0;
        break;
    case 0xE001:
        regs[7] = value;
        irq_enabled = 1;
        break;
    default: break;
    }
}

void cart_mapper_004::on_scanline(int line) {
    mmc3_count_line(ppu, line, irq_enabled, irq_counter, irq_reload, irq_variant);
}

void cart_mapper_004::rebuild_from_pages() {
    cpu_context c;
    cpu_get_context(&c);
    // A window that shows no PRG ROM page keeps its register as it is.
    const int r6_window = (regs[0] & 0x40) ? 6 : 4;
    if (int64_t p = page_number(c.page[r6_window], prg_rom, prg_page_count, kPrgPage); p >= 0)
        prg_bank[0] = static_cast<uint32_t>(p);
    if (int64_t p = page_number(c.page[5], prg_rom, prg_page_count, kPrgPage); p >= 0)
        prg_bank[1] = static_cast<uint32_t>(p);

    if (!ppu) return;
    int64_t page[8];
    for (int i = 0; i < 8; ++i) {
        page[i] = chr_page_count > 0 ? page_number(ppu->page[i], chr_rom, chr_page_count, kChrPage)
                                     : page_number(ppu->page[i], ppu->vram, 8, kChrPage);
    }
    const int first_pair = (regs[0] & 0x80) ? 4 : 0;
    const int first_single = (regs[0] & 0x80) ? 0 : 4;
    // R0 and R1 name 2 KB pairs and stay even.
    if (page[first_pair] >= 0) chr_bank[0] = static_cast<uint32_t>(page[first_pair]) & ~1u;
    if (page[first_pair + 2] >= 0) chr_bank[1] = static_cast<uint32_t>(page[first_pair + 2]) & ~1u;
    for (int k = 0; k < 4; ++k)
        if (page[first_single + k] >= 0) chr_bank[2 + k] = static_cast<uint32_t>(page[first_single + k]);
}

void cart_mapper_004::save_state_bytes(uint8_t* data) const {
    data[0] = irq_counter;
    data[1] = regs[4];
    data[2] = irq_enabled;
    data[3] = regs[0];
}

void cart_mapper_004::restore_state_bytes(const uint8_t* data) {
    irq_counter = data[0];
    regs[4] = data[1];
    irq_enabled = data[2] ? 1 : 0;
    regs[0] = data[3];
    rebuild_from_pages();
}
