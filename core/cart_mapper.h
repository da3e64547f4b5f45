#pragma once
// The cartridge board: the 20 operations the machine calls, and the bank-switching
// routines every board uses to map PRG into the CPU pages and CHR / name tables into
// the PPU pages.
//
// Boards have no constructors. The factory value-initialises the object (so every
// member a reset does not set starts at zero) and then calls attach().
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

class NES;
class board_state;
class NES_PPU;
class rom_image;
struct apu_core;

// Page sizes of the two address spaces the boards map.
constexpr uint32_t kPrgPageBytes = 0x2000;  // one CPU page, 8 KB of PRG
constexpr uint32_t kChrPageBytes = 0x400;   // one PPU page, 1 KB of CHR or PPU RAM
constexpr size_t kBoardStateBytes = 116;    // of the 128 state bytes, the ones a board may use

class cart_mapper {
public:
    // Base fields, in this order; a board appends its own registers after them.
    NES* nes;
    uint32_t prg_page_count;  // 8 KB pages of PRG ROM
    uint32_t chr_page_count;  // 1 KB pages of CHR ROM; 0 = CHR RAM
    uint8_t* prg_rom;
    uint8_t* chr_rom;
    uint8_t* chr_decoded;
    uint32_t prg_page_mask;
    uint32_t chr_page_mask;
    // Shortcuts to the machine's ROM image and PPU, set with the fields above.
    rom_image* rom;
    NES_PPU* ppu;

    cart_mapper() = default;  // deliberately not user-provided: see above

    // Sets the base fields from the (corrected) header of rom.
    void attach(NES* nes, rom_image* rom, NES_PPU* ppu);

    // Smallest 2^k - 1 covering count - 1 (0 for one page, 0xFFFF for none).
    static uint32_t page_mask_for(uint32_t count);

    // The machine's APU core, where a board's sound chip lives; null without a machine
    // or without a core (sound writes then go nowhere).
    apu_core* sound_core() const;

    // The operations, in table order.
    virtual ~cart_mapper() = default;
    virtual void reset() = 0;
    virtual uint8_t read_4018_5fff(uint16_t address) { return static_cast<uint8_t>(address >> 8); }
    virtual void write_4000_4017_hook(uint16_t /*address*/, uint8_t /*value*/) {}
    virtual void write_8000_ffff(uint16_t /*address*/, uint8_t /*value*/) {}
    virtual void write_4018_5fff(uint16_t /*address*/, uint8_t /*value*/) {}
    virtual void write_6000_7fff(uint16_t /*address*/, uint8_t /*value*/) {}
    virtual void read_6000_7fff_hook(uint16_t /*address*/) {}
    virtual void on_scanline(int /*line*/) {}
    virtual void on_vblank() {}
    virtual void on_pattern_fetch(uint16_t /*pattern_address*/) {}
    virtual int mmc5_ppu_query(int /*mode*/, int /*offset*/) { return 0; }
    virtual void reserved_1() {}
    virtual int reserved_2() { return 0; }
    virtual int reserved_3() { return 0; }
    virtual void reserved_4() {}
    virtual int reserved_5() { return 0; }
    virtual void reserved_6() {}
    virtual int reserved_7() { return 0; }
    virtual void set_barcode(int /*a*/, int /*b*/) {}

    // Save states. A board lists its state fields once (core/board_state.h): every
    // register and counter that decides what its next write, read or line call does.
    // The pages themselves are in the state already. Relatives list their base's fields
    // first.
    virtual void state_fields(board_state& /*s*/) {}
    // After a restore of the fields (the pages are back already). complete is false for
    // a state written before boards kept their whole list: only the fields before
    // legacy_end() were read, and the board rebuilds what it can from its pages.
    virtual void state_restored(bool /*complete*/) {}
    // Memory of the board's own that a state keeps beside its fields (listed with
    // board_state::bytes), such as RAM the CPU reads through the board's handlers.
    // Battery RAM the board mirrors into NES::sram is not listed: the state holds
    // that whole area. Called before state_restored on a restore.
    virtual void state_memory(board_state& /*s*/) {}

    // data is the 128 board bytes of a state, of which a board owns the first
    // kBoardStateBytes (the state keeps page 3 and CHR-ROM name tables in the rest).
    void save_state_bytes(uint8_t* data) const;
    void restore_state_bytes(const uint8_t* data, bool complete);

    // ---- PRG routines: mask each number, ignore it when not below prg_page_count,
    // ---- write the CPU pages, then re-base the running program counter.
    void set_prg_pages_8000(uint32_t a, uint32_t b, uint32_t c, uint32_t d);  // all or none
    void set_prg_page_8000(uint32_t n);
    void set_prg_page_a000(uint32_t n);
    void set_prg_page_c000(uint32_t n);
    void set_prg_page_e000(uint32_t n);
    void set_prg_pages_6000(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e);  // all or none
    void set_prg_page_6000(uint32_t n);

    // ---- CHR routines: same mask-then-range rule; with CHR RAM every call is ignored.
    void set_chr_pages(uint32_t q0, uint32_t q1, uint32_t q2, uint32_t q3,
                       uint32_t q4, uint32_t q5, uint32_t q6, uint32_t q7);  // all or none
    void set_chr_pages(const std::array<uint32_t, 8>& q) {
        set_chr_pages(q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7]);
    }
    void set_chr_page_0(uint32_t n) { set_chr_page(0, n); }
    void set_chr_page_1(uint32_t n) { set_chr_page(1, n); }
    void set_chr_page_2(uint32_t n) { set_chr_page(2, n); }
    void set_chr_page_3(uint32_t n) { set_chr_page(3, n); }
    void set_chr_page_4(uint32_t n) { set_chr_page(4, n); }
    void set_chr_page_5(uint32_t n) { set_chr_page(5, n); }
    void set_chr_page_6(uint32_t n) { set_chr_page(6, n); }
    void set_chr_page_7(uint32_t n) { set_chr_page(7, n); }
    void set_chr_page(int k, uint32_t n);  // pattern page k (0-7); other k ignored
    // CHR ROM bytes as a name table at $2000/$2400/$2800/$2C00.
    void set_nametable_chr_0(uint32_t n) { set_nametable_chr(0, n); }
    void set_nametable_chr_1(uint32_t n) { set_nametable_chr(1, n); }
    void set_nametable_chr_2(uint32_t n) { set_nametable_chr(2, n); }
    void set_nametable_chr_3(uint32_t n) { set_nametable_chr(3, n); }
    void set_nametable_chr(int k, uint32_t n);  // name table k (0-3); other k ignored

    // Page 8-11: name table = name-table RAM bank (bank & 3).
    // Page 0-7: pattern page = pattern-RAM bank (bank & 7). Other pages are ignored.
    void set_vram_page(int page, int bank);

    // ---- Switching forms shared by the discrete boards.
    // PRG per page: the four single routines in order; out-of-range pages skipped alone.
    void set_prg_per_page(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3);
    // 16 KB bank b at $8000 (pages 2b, 2b+1) or $C000, per page.
    void set_prg_16k_8000(uint32_t b) { set_prg_page_8000(2 * b); set_prg_page_a000(2 * b + 1); }
    void set_prg_16k_c000(uint32_t b) { set_prg_page_c000(2 * b); set_prg_page_e000(2 * b + 1); }
    // 32 KB bank b (pages 4b..4b+3) as a group or per page.
    void set_prg_32k_group(uint32_t b) { set_prg_pages_8000(4 * b, 4 * b + 1, 4 * b + 2, 4 * b + 3); }
    void set_prg_32k_per_page(uint32_t b) { set_prg_per_page(4 * b, 4 * b + 1, 4 * b + 2, 4 * b + 3); }
    // CHR per page: the eight single routines in order.
    void set_chr_per_page(uint32_t q0, uint32_t q1, uint32_t q2, uint32_t q3,
                          uint32_t q4, uint32_t q5, uint32_t q6, uint32_t q7);
    // 8 KB CHR bank b (pages 8b..8b+7) as a group or per page.
    void set_chr_8k_group(uint32_t b);
    void set_chr_8k_per_page(uint32_t b);
    // 4 KB CHR bank b at $0000 (half 0) or $1000 (half 1), per page.
    void set_chr_4k(int half, uint32_t b);
    // 2 KB CHR bank b at pattern pages 2*slot, 2*slot+1 (slot 0-3), per page.
    void set_chr_2k(int slot, uint32_t b);

    // Name-table layouts (name-table RAM banks at $2000, $2400, $2800, $2C00).
    enum nt_layout {
        layout_vertical,      // 0 1 0 1
        layout_horizontal,    // 0 0 1 1
        layout_one_screen_0,  // 0 0 0 0
        layout_one_screen_1,  // 1 1 1 1
    };
    void set_layout(nt_layout layout);

    // ---- Shared reset forms (n = prg_page_count, c = chr_page_count).
    // PRG group 0-3 when n >= 4, (0,1,0,1) when n = 2; CHR group 0-7 when c > 0.
    void reset_prg_mirrored_chr_if_rom();
    void reset_prg32();                       // PRG group (0, 1, 2, 3)
    void reset_prg_ends();                    // PRG group (0, 1, n-2, n-1)
    void reset_prg32_chr();                   // + CHR group 0-7
    void reset_prg32_chr_if_rom();            // + CHR group 0-7 when c > 0
    void reset_prg_ends_chr();
    void reset_prg_ends_chr_if_rom();
    void reset_prg_ends_chr_if_8k();          // CHR group 0-7 when c >= 8
    // PRG ends, then the board's four register bytes = 0.
    void reset_prg_ends_clear4(uint8_t& r0, uint8_t& r1, uint8_t& r2, uint8_t& r3);
    // PRG ends, CHR group 0-7, then the board's three bytes = 0.
    void reset_prg_ends_chr_clear3(uint8_t& r0, uint8_t& r1, uint8_t& r2);
    void reset_prg32_chr_vertical();          // + vertical layout

    // ---- What a page pointer shows, as the number a board or a state would map it by;
    // ---- empty when the page shows something else (board RAM, battery RAM, another kind).
    // PRG ROM page number of CPU page slot (0-7).
    std::optional<uint32_t> prg_page_shown(int slot) const;
    // CHR ROM page number of PPU page slot: pattern pages 0-7, name tables 8-11.
    std::optional<uint32_t> chr_page_shown(int slot) const;
    // PPU RAM bank of PPU page slot: pattern-RAM bank 0-7 for pattern pages 0-7,
    // name-table RAM bank 0-3 for name tables 8-11.
    std::optional<uint32_t> vram_bank_shown(int slot) const;

    // True when line is at most last_line and the PPU shows background or sprites: the
    // lines a counter of rendered lines steps on.
    bool line_is_rendered(int line, int last_line) const;

    // ---- Routines several boards of a family share, on the calling board's own fields
    // ---- (bodies with their family: mappers/mmc3.cpp, mappers/vrc_irq_counter.cpp,
    // ---- mappers/mmc2_mmc4.cpp).
    // MMC3 scanline counter with the "fires when the old count was 0" rule: the family's
    // mmc3_count_line (mappers/mmc3.h) with mmc3_fire_old_zero. True when it raised the IRQ.
    bool mmc3_irq_on_scanline(int line, uint8_t irq_enabled, uint8_t& irq_counter, uint8_t irq_reload);
    // MMC3 PRG arrangement in one all-or-none call: bank-select bit 6 clear maps R6, R7,
    // n-2, n-1; set maps n-2, R7, R6, n-1.
    void mmc3_sync_prg(uint8_t bank_select, uint32_t r6, uint32_t r7);
    // Konami VRC line counter: while irq_control bit 1 is set, a count of 0xFF raises the
    // IRQ and reloads from irq_latch (true); any other count steps up by one.
    bool vrc_irq_on_scanline(uint8_t irq_control, uint8_t& irq_counter, uint8_t irq_latch);
    // MMC2/MMC4 half syncs (mappers/mmc2_mmc4.cpp): the low ($0000) or high ($1000) 4 KB
    // shows fd_reg's bank while latch is 0xFD, else fe_reg's; pages past the end skipped alone.
    void mmc2_sync_chr_low(uint8_t latch, uint8_t fd_reg, uint8_t fe_reg);
    void mmc2_sync_chr_high(uint8_t latch, uint8_t fd_reg, uint8_t fe_reg);

protected:
    void rebase_pc();
};
