// Save states: capture of the machine into SNSS block images and their
// restore. A loaded file is untrusted: every number in it is kept inside the
// memory it addresses, and nothing is mapped outside PRG ROM, CHR ROM or the
// name-table RAM.
#include "core/save_state.h"

#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>

#include "core/apu_bridge.h"
#include "core/apu_core.h"
#include "core/apu_state.h"
#include "core/battery_ram.h"
#include "core/cart_mapper.h"
#include "core/cpu_context.h"
#include "core/machine_state.h"
#include "core/nes.h"
#include "core/nes_ppu.h"
#include "core/rom_image.h"
#include "core/snss.h"
#include "core/state_extension.h"

namespace {

constexpr uint16_t kNoPage = 0xFFFF;
constexpr size_t kSoundShadow4017 = 23;  // apu_bridge::reg_shadow index of $4017
constexpr uint16_t kRamBankTag = 0x8000;  // MPRD: a pattern page on pattern RAM beside CHR ROM

constexpr size_t kTailPage3 = kTailFlags + 1;     // 16-bit PRG ROM page, kNoPage = battery RAM
constexpr size_t kTailNametables = kTailPage3 + 2;  // four 16-bit CHR ROM pages, kNoPage = RAM
static_assert(kTailNametables + 8 <= sizeof(snss_mapper_block::mapper_data));

void put16(uint8_t* at, uint16_t v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}
uint16_t get16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }

// Offset of p inside [base, base + size) when n bytes from p fit there, else -1.
int64_t offset_in(const void* p, const void* base, size_t size, size_t n) {
    if (!p || !base) return -1;
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    const uintptr_t b = reinterpret_cast<uintptr_t>(base);
    if (a < b || a - b > size || n > size - (a - b)) return -1;
    return static_cast<int64_t>(a - b);
}

bool has_chr_rom(const NES* nes) { return nes->rom->header[5] != 0; }

bool all_zero(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i]) return false;
    return true;
}

// Name-table bank that the header's mirroring puts behind name table i; what a
// state stores for a name table that does not map name-table RAM.
uint8_t default_nametable_bank(const NES* nes, int i) {
    const uint8_t h = nes->rom->header[6];
    if (h & 0x08) return static_cast<uint8_t>(i);              // four-screen
    if (h & 0x01) return static_cast<uint8_t>(i & 1);          // vertical
    return static_cast<uint8_t>(i >> 1);                       // horizontal
}

}  // namespace

// ---- capture ----

void state_build_basr(snss_file* ctx, NES* nes) {
    snss_base_block& b = ctx->base_block;
    cpu_context c;
    cpu_get_context(&c);
    b.a = c.a;
    b.x = c.x;
    b.y = c.y;
    b.p = c.p;
    b.s = c.s;
    b.pc = static_cast<uint16_t>(c.pc);

    NES_PPU* ppu = nes->ppu;
    b.reg_2000 = ppu->regs[0];
    b.reg_2001 = ppu->regs[1];
    memcpy(b.ram, nes->ram, sizeof b.ram);
    memcpy(b.sprite_ram, ppu->sprite_ram, sizeof b.sprite_ram);
    const uint8_t* nt_ram = ppu->vram + NES_PPU::kNametableRamOffset;
    memcpy(b.nametable_ram, nt_ram, sizeof b.nametable_ram);
    memcpy(b.palette, ppu->bg_palette, 16);
    memcpy(b.palette + 16, ppu->sprite_palette, 16);
    for (int i = 0; i < 4; ++i) {
        const std::optional<uint32_t> bank = nes->mapper->vram_bank_shown(8 + i);
        b.nametable_bank[i] = bank ? static_cast<uint8_t>(*bank) : default_nametable_bank(nes, i);
    }
    b.vram_addr = ppu->temp_addr;
    b.oam_addr = ppu->oam_addr;
    b.fine_x = ppu->fine_x;

    machine_extras extras = machine_extras::of(*nes);
    ctx->base_extension = state_extension_wrap(state_fields_save([&](board_state& s) { extras.fields(s); }));
}

bool state_build_vram(snss_file* ctx, NES* nes) {
    // Beside CHR ROM the pattern RAM is only there for boards that map it; untouched,
    // it goes without a block.
    if (has_chr_rom(nes) && all_zero(nes->ppu->vram, NES_PPU::kPatternRamBytes)) return false;
    // The pattern RAM in bank order, so that banks a board has switched out come back
    // too; the MPRD block says which bank each pattern page shows.
    snss_vram_block& v = ctx->vram_block;
    v.length = NES_PPU::kPatternRamBytes;
    memcpy(v.data, nes->ppu->vram, NES_PPU::kPatternRamBytes);
    return true;
}

bool state_build_sram(snss_file* ctx, NES* nes) {
    if (all_zero(nes->sram, sizeof nes->sram)) return false;
    snss_sram_block& s = ctx->sram_block;
    s.enabled = 1;
    s.length = kSnssSramCapacity;
    cpu_context c;
    cpu_get_context(&c);
    // The 8 KB that $6000 shows now, also when a board maps its own RAM there; with a
    // ROM page there, the battery RAM behind it (the ROM page is in the MPRD block).
    if (offset_in(c.page[3], nes->rom->prg, nes->rom->prg_size(), 1) >= 0)
        memcpy(s.data, nes->sram, kSnssSramCapacity);
    else if (c.page[3])
        memcpy(s.data, c.page[3], kSnssSramCapacity);
    else
        memset(s.data, 0, kSnssSramCapacity);
    // The whole battery area, where the window shows only 8 KB of it: banks a board
    // has switched out and a second chip come back too. Its zeros at the end stay out.
    uint32_t used = sizeof nes->sram;
    while (used > 0 && nes->sram[used - 1] == 0) --used;
    ctx->sram_extension = state_extension_wrap(state_fields_save([&](board_state& f) {
        f.u32(used);
        f.bytes(nes->sram, used);
    }));
    return true;
}

bool state_build_mprd(snss_file* ctx, NES* nes) {
    const rom_image* rom = nes->rom;
    if (rom->mapper_number == 0) return false;
    snss_mapper_block& m = ctx->mapper_block;
    // A window that shows no PRG ROM page (board RAM, a filler page) is stored
    // as "no page"; a restore keeps whatever that window has then.
    const cart_mapper* board = nes->mapper;
    for (int k = 0; k < 4; ++k) m.prg_page[k] = static_cast<uint16_t>(board->prg_page_shown(4 + k).value_or(kNoPage));
    // Without CHR ROM a pattern page's number is its pattern-RAM bank; with CHR ROM a
    // page on pattern RAM is stored as kRamBankTag | bank.
    for (int i = 0; i < 8; ++i) {
        const std::optional<uint32_t> bank = board->vram_bank_shown(i);
        if (!has_chr_rom(nes))
            m.chr_page[i] = static_cast<uint16_t>(bank.value_or(kNoPage));
        else if (const std::optional<uint32_t> page = board->chr_page_shown(i))
            m.chr_page[i] = static_cast<uint16_t>(*page);
        else
            m.chr_page[i] = bank ? static_cast<uint16_t>(kRamBankTag | *bank) : kNoPage;
    }
    memset(m.mapper_data, 0, sizeof m.mapper_data);
    nes->mapper->save_state_bytes(m.mapper_data);
    ctx->mapper_extension.clear();
    std::vector<uint8_t> memory = state_fields_save([&](board_state& f) { nes->mapper->state_memory(f); });
    if (!memory.empty()) ctx->mapper_extension = state_extension_wrap(memory);

    uint8_t* tail = m.mapper_data;
    memset(tail + kTailFlags, 0, sizeof m.mapper_data - kTailFlags);  // the board's bytes end before it
    tail[kTailFlags] = kTailBoardComplete;
    cpu_context c;
    cpu_get_context(&c);
    if (const std::optional<uint32_t> page = board->prg_page_shown(3)) {
        tail[kTailFlags] |= kTailPage3Kept;
        put16(tail + kTailPage3, static_cast<uint16_t>(*page));
    } else if (c.page[3] == nes->sram) {
        tail[kTailFlags] |= kTailPage3Kept;
        put16(tail + kTailPage3, kNoPage);
    }
    if (has_chr_rom(nes)) {
        bool any = false;
        for (int i = 0; i < 4; ++i) {
            const std::optional<uint32_t> page = board->chr_page_shown(8 + i);
            put16(tail + kTailNametables + 2 * i, page ? static_cast<uint16_t>(*page) : kNoPage);
            any = any || page;
        }
        if (any) tail[kTailFlags] |= kTailNametablesKept;
        else memset(tail + kTailNametables, 0, 8);
    }
    return true;
}

void state_build_soun(snss_file* ctx, NES* nes) {
    apu_bridge* apu = nes->apu;
    ctx->sound_extension.clear();
    if (apu->core) apu->snapshot_regs();
    memcpy(ctx->sound_block.regs, apu->reg_shadow, kSnssSoundLength);
    if (!apu->core) return;
    // The channels and chips as they run, not only their last register values: a note
    // held across the save goes on after the load. Led by the last $4017.
    std::vector<uint8_t> payload{apu->reg_shadow[kSoundShadow4017]};
    const std::vector<uint8_t> sound = apu_state_save(*apu->core);
    payload.insert(payload.end(), sound.begin(), sound.end());
    ctx->sound_extension = state_extension_wrap(payload);
}

int state_save_file(const char* path, NES* nes) {
    if (!path || !nes || !nes->rom || !nes->ppu || !nes->apu || !nes->mapper) return 0;
    snss_file* ctx = nullptr;
    if (snss_open(&ctx, path, SNSS_WRITE) != SNSS_OK) return 0;
    int rc = snss_write_file_header(ctx);
    if (rc == SNSS_OK) {
        state_build_basr(ctx, nes);
        rc = snss_write_base_block(ctx);
    }
    if (rc == SNSS_OK && state_build_vram(ctx, nes)) rc = snss_write_vram_block(ctx);
    if (rc == SNSS_OK && state_build_sram(ctx, nes)) rc = snss_write_sram_block(ctx);
    if (rc == SNSS_OK && state_build_mprd(ctx, nes)) rc = snss_write_mapper_block(ctx);
    if (rc == SNSS_OK) {
        state_build_soun(ctx, nes);
        rc = snss_write_sound_block(ctx);
    }
    if (rc != SNSS_OK) {
        snss_discard(&ctx);  // the previous file at path stays
        return 0;
    }
    return snss_close(&ctx) == SNSS_OK ? 1 : 0;
}

// ---- restore ----

void state_restore_basr(snss_file* ctx, NES* nes) {
    const snss_base_block& b = ctx->base_block;
    cpu_context c;
    cpu_get_context(&c);
    c.a = b.a;
    c.x = b.x;
    c.y = b.y;
    c.p = b.p;
    c.s = b.s;
    c.pc = b.pc;
    c.stall_cycles = 0;
    c.irq_pending = 0;
    c.jammed = 0;
    c.read_handlers = g_cpu_read_handlers;
    c.write_handlers = g_cpu_write_handlers;
    cpu_set_context(&c);

    NES_PPU* ppu = nes->ppu;
    ppu->write_register(0x2000, b.reg_2000);
    ppu->write_register(0x2001, b.reg_2001);
    memcpy(nes->ram, b.ram, sizeof b.ram);
    memcpy(ppu->sprite_ram, b.sprite_ram, sizeof b.sprite_ram);
    ppu->sprite_ram_changed();
    uint8_t* nt_ram = ppu->vram + NES_PPU::kNametableRamOffset;
    memcpy(nt_ram, b.nametable_ram, sizeof b.nametable_ram);
    // Palette RAM holds six-bit colour indices; the renderers index 64 colours with them.
    for (int i = 0; i < 16; ++i) {
        ppu->bg_palette[i] = b.palette[i] & 0x3F;
        ppu->sprite_palette[i] = b.palette[16 + i] & 0x3F;
    }
    for (int i = 0; i < 4; ++i) ppu->page[8 + i] = nt_ram + (b.nametable_bank[i] & 3) * kChrPageBytes;
    ppu->nametable_pages_changed = 1;
    ppu->temp_addr = b.vram_addr & 0x7FFF;
    ppu->oam_addr = b.oam_addr;
    ppu->fine_x = b.fine_x & 7;
    ppu->bg_dirty = 1;
    ppu->sprites_dirty = 1;
}

void state_restore_vram(snss_file* ctx, NES* nes) {
    // Only ever into the pattern RAM: CHR ROM is never written.
    NES_PPU* ppu = nes->ppu;
    const uint32_t n = ctx->vram_block.length < NES_PPU::kPatternRamBytes ? ctx->vram_block.length
                                                                         : NES_PPU::kPatternRamBytes;
    memcpy(ppu->vram, ctx->vram_block.data, n);
    decode_chr_tiles((n + 15) / 16, ppu->vram, ppu->decoded_vram);
    ppu->pattern_pages_changed = 1;
    ppu->bg_dirty = 1;
    ppu->sprites_dirty = 1;
}

void state_restore_sram(snss_file* ctx, NES* nes) {
    const snss_sram_block& s = ctx->sram_block;
    uint32_t n = s.length < kSnssSramCapacity ? s.length : kSnssSramCapacity;
    if (n == 0) return;
    cpu_context c;
    cpu_get_context(&c);
    uint8_t* page = c.page[3];
    // Unmapped ($6000 reads the shared zero page): nothing to write. Under a ROM
    // page the block holds the battery RAM behind it.
    if (!page || page == g_cpu_dummy_page) return;
    if (offset_in(page, nes->rom->prg, nes->rom->prg_size(), 1) >= 0) page = nes->sram;

    if (int64_t off = offset_in(page, nes->sram, sizeof nes->sram, 1); off >= 0) {
        if (n > sizeof nes->sram - off) n = static_cast<uint32_t>(sizeof nes->sram - off);
        memcpy(page, s.data, n);
        return;
    }
    // A board's own memory: its battery part must reach NES::sram as well,
    // or the next ".sav" would hold the RAM from before the load.
    memcpy(page, s.data, n);
    int64_t mirror = battery_mirror_offset(nes, page, n);
    if (mirror >= 0) memcpy(nes->sram + mirror, s.data, n);
}

void state_restore_mprd(snss_file* ctx, NES* nes) {
    const snss_mapper_block& m = ctx->mapper_block;
    const rom_image* rom = nes->rom;
    cart_mapper* board = nes->mapper;
    const uint32_t prg_pages = rom->prg_size() / kPrgPageBytes;

    cpu_context c;
    cpu_get_context(&c);
    for (int k = 0; k < 4; ++k) {
        const uint32_t page = m.prg_page[k];
        if (page < board->prg_page_count && page < prg_pages) c.page[4 + k] = rom->prg + page * kPrgPageBytes;
    }
    const uint8_t* tail = m.mapper_data;
    if (tail[kTailFlags] & kTailPage3Kept) {
        const uint32_t page = get16(tail + kTailPage3);
        if (page == kNoPage)
            c.page[3] = nes->sram;
        else if (page < board->prg_page_count && page < prg_pages)
            c.page[3] = rom->prg + page * kPrgPageBytes;
    }
    cpu_set_context(&c);

    // A number that names neither a CHR ROM page nor a pattern-RAM bank leaves its page.
    const bool chr_rom = has_chr_rom(nes);
    for (int i = 0; i < 8; ++i) {
        const uint32_t page = m.chr_page[i];
        if (chr_rom && page < board->chr_page_count)
            board->set_chr_page(i, page);
        else if (chr_rom ? (page & ~7u) == kRamBankTag : page < 8)
            board->set_vram_page(i, static_cast<int>(page & 7));
    }
    if (chr_rom && (tail[kTailFlags] & kTailNametablesKept))
        for (int i = 0; i < 4; ++i)
            if (const uint32_t page = get16(tail + kTailNametables + 2 * i); page < board->chr_page_count)
                board->set_nametable_chr(i, page);
    nes->ppu->pattern_pages_changed = 1;
    // The board takes its fields back (and clamps them) itself.
    board->restore_state_bytes(m.mapper_data, (tail[kTailFlags] & kTailBoardComplete) != 0);
}

void state_restore_soun(snss_file* ctx, NES* nes) {
    apu_bridge* apu = nes->apu;
    if (!apu->core) return;
    // Older files hold the register values only: they are replayed.
    const uint8_t* regs = ctx->sound_block.regs;
    for (int i = 0; i < 22; ++i) {
        if (i == 20) continue;  // $4014 is sprite DMA, not sound
        const uint8_t v = regs[i];
        apu->reg_shadow[i] = v;
        if (i >= 16 && i <= 19) {
            // The DMC's bytes go in directly: replaying them would restart its sample.
            apu->core->dmc.reg[i - 16] = (i == 17) ? (v & 0x7F) : v;  // the DAC level is seven bits
            continue;
        }
        const uint32_t address = 0x4000u + static_cast<uint32_t>(i);
        apu_queue_write(address, v);
        apu_sync_write(address, v, i);
    }
}

namespace {

void clear_pattern_ram(NES_PPU* ppu) {
    memset(ppu->vram, 0, NES_PPU::kPatternRamBytes);
    memset(ppu->decoded_vram, 0, sizeof ppu->decoded_vram);
    ppu->pattern_pages_changed = 1;
    ppu->bg_dirty = 1;
    ppu->sprites_dirty = 1;
}

// A file read whole and found usable, with what its extensions hold taken out and
// checked: applying it cannot fail.
struct checked_state {
    bool seen[SNSS_UNKNOWN] = {};
    std::optional<machine_extras> extras;               // none: written before states held it
    std::optional<std::span<const uint8_t>> battery;    // the whole battery area, zeros after it
    std::optional<std::span<const uint8_t>> board_memory;
    apu_saved_state_ptr sound;  // none: replay the 22 register values
    uint8_t last_4017_shadow = 0;
};

bool refuse(std::string* why, const std::string& reason) {
    if (why) *why = reason;
    return false;
}

// What the player is told of a file that is no state of this program's, or a damaged one.
std::string unusable(const char* detail = nullptr) {
    std::string out = "not a usable save state";
    if (detail) out = out + " (" + detail + ")";
    return out;
}

// The whole battery area in an SRAM block's extension: its used length, then as many bytes.
std::optional<std::span<const uint8_t>> battery_area_of(std::span<const uint8_t> payload) {
    if (payload.size() < 4) return std::nullopt;
    const uint32_t used = uint32_t{payload[0]} | uint32_t{payload[1]} << 8 | uint32_t{payload[2]} << 16 |
                          uint32_t{payload[3]} << 24;
    if (used > sizeof NES::sram || payload.size() != 4 + size_t{used}) return std::nullopt;
    return payload.subspan(4);
}

// Reads every block the file counts into ctx; false, with why, unless they are all
// there, all known, and nothing follows them.
bool read_whole_file(snss_file* ctx, checked_state& st, std::string* why) {
    for (uint32_t i = 0; i < ctx->block_count; ++i) {
        int type = SNSS_UNKNOWN;
        if (snss_peek_block_type(&type, ctx) != SNSS_OK) return refuse(why, unusable("cut short"));
        if (type == SNSS_UNKNOWN) return refuse(why, unusable("a block this program does not know"));
        const int rc = snss_read_block(ctx, type);
        if (rc == SNSS_NO_MEMORY) return refuse(why, "not enough memory to read it");
        if (rc != SNSS_OK) return refuse(why, unusable("cut short"));
        st.seen[type] = true;
    }
    if (!snss_at_end(ctx)) return refuse(why, unusable("more than the blocks it counts"));
    if (!st.seen[SNSS_BASR]) return refuse(why, unusable("no machine state in it"));
    return true;
}

// Takes what the blocks' extensions hold and checks it against this machine.
bool check_extensions(snss_file* ctx, NES* nes, checked_state& st, std::string* why) {
    if (const auto payload = state_extension_payload(ctx->base_extension)) {
        machine_extras extras;
        if (!state_fields_restore(*payload, [&](board_state& f) { extras.fields(f); }))
            return refuse(why, unusable("damaged"));
        if (const std::string wrong = extras.check(); !wrong.empty()) return refuse(why, unusable(wrong.c_str()));
        // A state of another game would run this game's code on its RAM, and reach
        // this game's battery file.
        if (extras.game_crc != nes->rom->crc) return refuse(why, "it was saved by another game");
        st.extras = extras;
    }
    if (st.seen[SNSS_SRAM]) {
        if (const auto payload = state_extension_payload(ctx->sram_extension)) {
            st.battery = battery_area_of(*payload);
            if (!st.battery) return refuse(why, unusable("damaged"));
        }
    }
    // A machine without an APU core has no sound to bring back; the registers still
    // go into its shadow.
    if (st.seen[SNSS_SOUN] && nes->apu->core) {
        if (const auto payload = state_extension_payload(ctx->sound_extension)) {
            if (payload->empty()) return refuse(why, unusable("damaged"));
            st.last_4017_shadow = (*payload)[0];
            st.sound = apu_state_parse(payload->data() + 1, payload->size() - 1);
            if (!st.sound) return refuse(why, unusable("its sound is damaged"));
        }
    }
    if (st.seen[SNSS_MPRD]) {
        if (const auto payload = state_extension_payload(ctx->mapper_extension)) {
            const size_t size = state_fields_size([&](board_state& f) { nes->mapper->state_memory(f); });
            if (payload->size() != size) return refuse(why, unusable("its board memory does not fit this board"));
            st.board_memory = *payload;
        }
    }
    return true;
}

// The battery area as saved (zeros past what the state holds), and the board
// memory that mirrors it.
void restore_battery_area(NES* nes, std::span<const uint8_t> saved) {
    memset(nes->sram, 0, sizeof nes->sram);
    if (!saved.empty()) memcpy(nes->sram, saved.data(), saved.size());
    battery_mirrors_take_sram(nes);
}

}  // namespace

int state_load_file(const char* path, NES* nes, std::string* why) {
    if (why) why->clear();
    if (!path || !nes || !nes->rom || !nes->ppu || !nes->apu || !nes->mapper) return 0;
    snss_file* ctx = nullptr;
    if (snss_open(&ctx, path, SNSS_READ) != SNSS_OK) return 0;  // errno tells why
    const int header = snss_read_file_header(ctx);
    checked_state st;
    // The whole file is read and checked before anything of the machine changes: a
    // file that fails anywhere leaves the game running as it was.
    const bool usable = header == SNSS_OK ? read_whole_file(ctx, st, why) && check_extensions(ctx, nes, st, why)
                                          : refuse(why, header == SNSS_BAD_MAGIC ? unusable() : unusable("cut short"));
    if (!usable) {
        snss_discard(&ctx);
        return 0;
    }

    state_restore_basr(ctx, nes);
    if (st.extras) st.extras->apply(*nes);
    // A state that holds the whole battery area brings all of it back; one of this
    // format without an SRAM block had it all zero.
    if (st.battery)
        restore_battery_area(nes, *st.battery);
    else if (st.extras && !st.seen[SNSS_SRAM])
        restore_battery_area(nes, {});
    if (st.seen[SNSS_VRAM]) state_restore_vram(ctx, nes);
    if (st.seen[SNSS_MPRD]) {
        if (st.board_memory)
            state_fields_restore(*st.board_memory, [&](board_state& f) { nes->mapper->state_memory(f); });
        state_restore_mprd(ctx, nes);
    }
    // A file of this format without pattern RAM beside CHR ROM had it all zero; older
    // files never held it, and the RAM stays as it is for them.
    const bool board_complete =
        st.seen[SNSS_MPRD] && (ctx->mapper_block.mapper_data[kTailFlags] & kTailBoardComplete) != 0;
    if (board_complete && !st.seen[SNSS_VRAM] && has_chr_rom(nes)) clear_pattern_ram(nes->ppu);
    // The 8 KB of $6000 go in once the board block has put back what page 3 shows.
    if (st.seen[SNSS_SRAM]) state_restore_sram(ctx, nes);
    if (st.sound) {
        apu_bridge* apu = nes->apu;
        for (size_t i = 0; i < kSnssSoundLength; ++i)
            if (i != 20) apu->reg_shadow[i] = ctx->sound_block.regs[i];  // $4014 is sprite DMA
        apu->reg_shadow[kSoundShadow4017] = st.last_4017_shadow;
        apu_state_apply(*st.sound, *apu->core);
    } else if (st.seen[SNSS_SOUN]) {
        state_restore_soun(ctx, nes);
    }
    snss_close(&ctx);
    return 1;
}
