/*
 * Decodes the VRC2 and VRC4 write registers from per-board tables: the write address is masked,
 * looked up in the board's rows, and the matched operation is run. CHR nibbles, mirroring and the
 * counter registers go through vrc4_board::shared_op, which returns false for the PRG operations
 * each board handles itself. Mapper 22 does its own CHR and mirroring because it shifts the CHR
 * register and flips the one-screen values. Mapper 25 decodes $8xxx and $Axxx before its table to
 * track its swappable windows. Mappers 23 and 25 take a mask or an IRQ timing from the ROM's CRC
 * at reset.
 */
#include "mappers/konami_vrc2_vrc4.h"

#include "core/board_state.h"
#include "core/cpu_context.h"
#include "core/rom_image.h"
#include "mappers/line_step_counter.h"
#include "mappers/register_bits.h"

namespace vrc24 {
namespace {

using enum op;

// Each row is one masked address; the aliases a wiring admits are rows of their own.
constexpr row k21[] = {
    {0x8000, prg0, 0},        {0x9000, mirroring, 0},   {0x9002, prg_control, 0}, {0x9080, prg_control, 0},
    {0xA000, prg1, 0},
    {0xB000, chr_lo, 0},      {0xB001, chr_lo, 1},      {0xB004, chr_lo, 1},      {0xB080, chr_lo, 1},
    {0xB002, chr_hi, 0},      {0xB040, chr_hi, 0},      {0xB003, chr_hi, 1},      {0xB006, chr_hi, 1},
    {0xB0C0, chr_hi, 1},
    {0xC000, chr_lo, 2},      {0xC001, chr_lo, 3},      {0xC004, chr_lo, 3},      {0xC080, chr_lo, 3},
    {0xC002, chr_hi, 2},      {0xC040, chr_hi, 2},      {0xC003, chr_hi, 3},      {0xC006, chr_hi, 3},
    {0xC0C0, chr_hi, 3},
    {0xD000, chr_lo, 4},      {0xD001, chr_lo, 5},      {0xD004, chr_lo, 5},      {0xD080, chr_lo, 5},
    {0xD002, chr_hi, 4},      {0xD040, chr_hi, 4},      {0xD003, chr_hi, 5},      {0xD006, chr_hi, 5},
    {0xD0C0, chr_hi, 5},
    {0xE000, chr_lo, 6},      {0xE001, chr_lo, 7},      {0xE004, chr_lo, 7},      {0xE080, chr_lo, 7},
    {0xE002, chr_hi, 6},      {0xE040, chr_hi, 6},      {0xE003, chr_hi, 7},      {0xE006, chr_hi, 7},
    {0xE0C0, chr_hi, 7},
    {0xF000, latch_lo, 0},    {0xF002, latch_hi, 0},    {0xF040, latch_hi, 0},
    {0xF004, irq_control, 0}, {0xF080, irq_control, 0}, {0xF003, irq_ack, 0},     {0xF0C0, irq_ack, 0},
};

// A0 and A1 are swapped on this board: A0 picks the page, A1 the nibble.
constexpr row k22[] = {
    {0x8000, prg0, 0},   {0x9000, mirroring, 0}, {0xA000, prg1, 0},
    {0xB000, chr_lo, 0}, {0xB002, chr_hi, 0},    {0xB001, chr_lo, 1}, {0xB003, chr_hi, 1},
    {0xC000, chr_lo, 2}, {0xC002, chr_hi, 2},    {0xC001, chr_lo, 3}, {0xC003, chr_hi, 3},
    {0xD000, chr_lo, 4}, {0xD002, chr_hi, 4},    {0xD001, chr_lo, 5}, {0xD003, chr_hi, 5},
    {0xE000, chr_lo, 6}, {0xE002, chr_hi, 6},    {0xE001, chr_lo, 7}, {0xE003, chr_hi, 7},
};

// Under the usual mask these rows need exact addresses, so $8001 matches nothing; under 0xF00C
// only the rows with A0 and A1 clear can ever match.
constexpr row k23[] = {
    {0x8000, prg0, 0},        {0x8004, prg0, 0},     {0x8008, prg0, 0},    {0x800C, prg0, 0},
    {0x9000, mirroring, 0},   {0x9008, prg_control, 0},
    {0xA000, prg1, 0},        {0xA004, prg1, 0},     {0xA008, prg1, 0},    {0xA00C, prg1, 0},
    {0xB000, chr_lo, 0},      {0xB001, chr_hi, 0},   {0xB004, chr_hi, 0},
    {0xB002, chr_lo, 1},      {0xB008, chr_lo, 1},   {0xB003, chr_hi, 1},  {0xB00C, chr_hi, 1},
    {0xC000, chr_lo, 2},      {0xC001, chr_hi, 2},   {0xC004, chr_hi, 2},
    {0xC002, chr_lo, 3},      {0xC008, chr_lo, 3},   {0xC003, chr_hi, 3},  {0xC00C, chr_hi, 3},
    {0xD000, chr_lo, 4},      {0xD001, chr_hi, 4},   {0xD004, chr_hi, 4},
    {0xD002, chr_lo, 5},      {0xD008, chr_lo, 5},   {0xD003, chr_hi, 5},  {0xD00C, chr_hi, 5},
    {0xE000, chr_lo, 6},      {0xE001, chr_hi, 6},   {0xE004, chr_hi, 6},
    {0xE002, chr_lo, 7},      {0xE008, chr_lo, 7},   {0xE003, chr_hi, 7},  {0xE00C, chr_hi, 7},
    {0xF000, latch_lo, 0},    {0xF004, latch_hi, 0}, {0xF008, irq_control, 0}, {0xF00C, irq_ack, 0},
};

// $8xxx and $Axxx are decoded by the board before this table; they match nothing here.
constexpr row k25[] = {
    {0x9000, mirroring, 0},
    {0x9001, prg_swap, 0},    {0x9004, prg_swap, 0},
    {0xB000, chr_lo, 0},      {0xB002, chr_hi, 0},   {0xB008, chr_hi, 0},
    {0xB001, chr_lo, 1},      {0xB004, chr_lo, 1},   {0xB003, chr_hi, 1},  {0xB00C, chr_hi, 1},
    {0xC000, chr_lo, 2},      {0xC002, chr_hi, 2},   {0xC008, chr_hi, 2},
    {0xC001, chr_lo, 3},      {0xC004, chr_lo, 3},   {0xC003, chr_hi, 3},  {0xC00C, chr_hi, 3},
    {0xD000, chr_lo, 4},      {0xD002, chr_hi, 4},   {0xD008, chr_hi, 4},
    {0xD001, chr_lo, 5},      {0xD004, chr_lo, 5},   {0xD003, chr_hi, 5},  {0xD00C, chr_hi, 5},
    {0xE000, chr_lo, 6},      {0xE002, chr_hi, 6},   {0xE008, chr_hi, 6},
    {0xE001, chr_lo, 7},      {0xE004, chr_lo, 7},   {0xE003, chr_hi, 7},  {0xE00C, chr_hi, 7},
    {0xF000, latch_lo, 0},    {0xF002, latch_hi, 0}, {0xF008, latch_hi, 0},
    {0xF001, irq_control, 0}, {0xF004, irq_control, 0},
    {0xF003, irq_ack, 0},     {0xF00C, irq_ack, 0},
};

}  // namespace

const row* decoding::find(uint16_t address) const {
    // A linear scan that returns the first row equal to the masked address, or null when none is
    // equal.
    const uint16_t masked = address & mask;
    for (const row& r : rows)
        if (r.address == masked) return &r;
    return nullptr;
}

// The mask 0xF0CF keeps A0-A3, A6 and A7, so $B880 masks to $B080 and finds chr_lo of register 1.
const decoding kDecode21 = {0xF0CF, k21};
const decoding kDecode22 = {0xFFFF, k22};
const decoding kDecode23 = {0xFFFF, k23};
// The mask 0xF00F drops A4-A11, so $C108 reaches the row $C008, which is chr_hi of register 2.
const decoding kDecode25 = {0xF00F, k25};

}  // namespace vrc24

namespace {

// The mirroring values 0-3 name the layouts in the enum's order.
cart_mapper::nt_layout layout_of(uint8_t value) { return static_cast<cart_mapper::nt_layout>(value & 3); }

// Mapper 23 in the narrowed wiring: the game's CRC.
constexpr uint32_t kNarrowMask23Crc = 0x93794634;
// Keeps A2, A3 and the window nibble, and folds A0 and A1 away.
constexpr uint32_t kNarrowMask23 = 0xF00C;

// These CRCs select mapper 25's later counter firing.
bool irq_quirk_25(uint32_t crc) { return crc == 0xEA74C587 || crc == 0x5F82CB7D || crc == 0xA2E68DA8; }

}  // namespace

// ---------------------------------------------------------------- shared VRC4 pieces

bool vrc4_board::shared_op(const vrc24::row& r, uint8_t value) {
    using vrc24::op;
    switch (r.what) {
    case op::chr_lo:
    case op::chr_hi:
        // Each write replaces one nibble and maps the register at once, so the page shows a
        // half-updated bank between the two writes; writing 5 to the low nibble and 1 to the high
        // ends at 0x15, bank 21.
        register_bits::set_nibble(chr_regs[r.page], r.what == op::chr_hi ? 1 : 0, value);
        set_chr_page(r.page, chr_regs[r.page]);
        return true;
    case op::mirroring: set_layout(layout_of(value)); return true;
    case op::latch_lo: register_bits::set_nibble(irq_latch, 0, value); return true;
    case op::latch_hi: register_bits::set_nibble(irq_latch, 1, value); return true;
    case op::irq_control: write_irq_control(value); return true;
    case op::irq_ack: acknowledge_irq(); return true;
    // prg0, prg1, prg_control and prg_swap fall through to here and are left to the board.
    default: return false;
    }
}

void vrc4_board::state_fields(board_state& s) {
    vrc_irq_board::state_fields(s);
    // The CHR registers follow the base fields, so a board that adds its own fields appends them
    // after these.
    s.u8s(chr_regs);
}

void vrc4_board::count_line_and_acknowledge() {
    // On a firing line the acknowledge copies control bit 0 into bit 1, leaving the control at 3
    // or 0. The counter therefore keeps running only when bit 0 was written set.
    if (vrc_irq_on_scanline(irq_control, irq_counter, irq_latch)) acknowledge_irq();
}

// ---------------------------------------------------------------- 21

void cart_mapper_021::reset() {
    reset_prg_ends();
    // The registers start on banks 0-7, but nothing is mapped until the game writes one.
    for (uint8_t i = 0; i < 8; ++i) chr_regs[i] = i;
    prg_control = 0;
    clear_irq();
}

void cart_mapper_021::write_8000_ffff(uint16_t address, uint8_t value) {
    const vrc24::row* r = vrc24::kDecode21.find(address);
    if (!r || shared_op(*r, value)) return;
    switch (r->what) {
    // Bit 1 of the stored mode only picks the window for later prg0 writes. Writing the mode maps
    // nothing, so the page already at $8000 or $C000 stays there until prg0 is written again.
    case vrc24::op::prg0: prg_control & 2 ? set_prg_page_c000(value) : set_prg_page_8000(value); break;
    case vrc24::op::prg1: set_prg_page_a000(value); break;
    case vrc24::op::prg_control: prg_control = value; break;
    default: break;
    }
}

void cart_mapper_021::on_scanline(int /*line*/) { count_line_and_acknowledge(); }

void cart_mapper_021::state_fields(board_state& s) {
    vrc4_board::state_fields(s);
    s.u8(prg_control);
}

// ---------------------------------------------------------------- 22

void cart_mapper_022::reset() {
    reset_prg_ends_chr();
    // As the pages just mapped: register value 2 x page.
    for (uint8_t i = 0; i < 8; ++i) chr_regs[i] = static_cast<uint8_t>(2 * i);
}

void cart_mapper_022::write_8000_ffff(uint16_t address, uint8_t value) {
    const vrc24::row* r = vrc24::kDecode22.find(address);
    if (!r) return;
    // No shared_op here: this board has no counter, and its CHR and mirroring decode differently.
    switch (r->what) {
    case vrc24::op::prg0: set_prg_page_8000(value); break;
    case vrc24::op::prg1: set_prg_page_a000(value); break;
    // This wiring has the two one-screen values the other way round.
    case vrc24::op::mirroring: set_layout(layout_of(value & 2 ? value ^ 1 : value)); break;
    case vrc24::op::chr_lo:
    case vrc24::op::chr_hi:
        // This wiring drops the register's bit 0: the 1 KB bank is the value >> 1.
        register_bits::set_nibble(chr_regs[r->page], r->what == vrc24::op::chr_hi ? 1 : 0, value);
        // For example, a low nibble of 0xA and a high nibble of 0 give 0x0A, which shows 1 KB bank
        // 5; bit 0 of the register never reaches the bank.
        set_chr_page(r->page, chr_regs[r->page] >> 1);
        break;
    default: break;
    }
}

void cart_mapper_022::state_fields(board_state& s) { s.u8s(chr_regs); }

// ---------------------------------------------------------------- 23

void cart_mapper_023::reset() {
    // The mask is chosen again on every reset from the loaded ROM's CRC, and only that one game
    // gets 0xF00C.
    address_mask = rom->crc == kNarrowMask23Crc ? kNarrowMask23 : 0xFFFF;
    reset_prg_ends();
    set_chr_pages(0, 1, 2, 3, 4, 5, 6, 7);
    for (uint8_t i = 0; i < 8; ++i) chr_regs[i] = i;
    prg_control = 0;
    clear_irq();
}

void cart_mapper_023::write_8000_ffff(uint16_t address, uint8_t value) {
    // The address is masked twice: by the board's mask here and by kDecode23's 0xFFFF inside find,
    // so the board's mask decides. Under 0xF00C, $9001 reaches $9000.
    const vrc24::row* r = vrc24::kDecode23.find(static_cast<uint16_t>(address & address_mask));
    if (!r) return;
    // A mirroring write of 0xFF changes nothing; the check comes before shared_op could apply it.
    if (r->what == vrc24::op::mirroring && value == 0xFF) return;
    if (shared_op(*r, value)) return;
    switch (r->what) {
    case vrc24::op::prg0: prg_control & 2 ? set_prg_page_c000(value) : set_prg_page_8000(value); break;
    case vrc24::op::prg1: set_prg_page_a000(value); break;
    // Only bit 1 is kept, whereas mapper 21 stores the whole value.
    case vrc24::op::prg_control: prg_control = value & 2; break;
    default: break;
    }
}

void cart_mapper_023::on_scanline(int /*line*/) { count_line_and_acknowledge(); }

// address_mask follows the ROM's CRC, which the reset before a load has taken.
void cart_mapper_023::state_fields(board_state& s) {
    vrc4_board::state_fields(s);
    s.u8(prg_control, 2);
}

// ---------------------------------------------------------------- 25

void cart_mapper_025::reset() {
    // Set from the CRC on each reset; it is not among the saved fields.
    irq_quirk = irq_quirk_25(rom->crc) ? 1 : 0;
    const uint32_t n = prg_page_count;
    reset_prg_ends();
    if (chr_page_count > 0) set_chr_pages(0, 1, 2, 3, 4, 5, 6, 7);
    for (uint8_t& reg : chr_regs) reg = 0;
    prg_8000 = 0;
    prg_swap = 0;
    // prg_c000 starts at n - 2, for example 14 when prg_page_count is 16, so a later swap moves
    // that page to $8000.
    prg_c000 = static_cast<uint8_t>(n - 2);
    clear_irq();
}

void cart_mapper_025::write_8000_ffff(uint16_t address, uint8_t value) {
    switch (address & 0xF000) {
    case 0x8000:
        // In swapped mode, $8xxx writes go to the $C000 window and are recorded in prg_c000, so a
        // later mode change exchanges the right pages.
        if (prg_swap & 2) {
            prg_c000 = value;
            set_prg_page_c000(value);
        } else {
            prg_8000 = value;
            set_prg_page_8000(value);
        }
        return;
    case 0xA000: set_prg_page_a000(value); return;
    default: break;
    }
    // Every other window goes through the table under the mask 0xF00F.
    const vrc24::row* r = vrc24::kDecode25.find(address);
    if (!r || shared_op(*r, value)) return;
    if (r->what != vrc24::op::prg_swap) return;
    // Only a change of bit 1 exchanges the windows. With prg_8000 at 3 and prg_c000 at 14, writing
    // 2 puts 14 at $8000 and 3 at $C000; writing 2 again does nothing.
    if ((value ^ prg_swap) & 2) {
        const uint8_t was_8000 = prg_8000;
        prg_8000 = prg_c000;
        prg_c000 = was_8000;
        set_prg_page_8000(prg_8000);
        set_prg_page_c000(prg_c000);
    }
    prg_swap = value;
}

void cart_mapper_025::on_scanline(int /*line*/) {
    // Counting needs control bit 1; bit 0 plays no part in this step.
    if (!(irq_control & 2)) return;
    // These three games see the counter fire one step later, at 0 after wrapping.
    if (!line_step::fires_at(irq_counter, static_cast<uint8_t>(irq_quirk ? 0x00 : 0xFF), +1)) return;
    // Reloads and raises the IRQ without touching the control, so unlike 21 and 23 the counter
    // keeps firing until the game writes the control or acknowledges.
    irq_counter = irq_latch;
    cpu_irq();
}

void cart_mapper_025::state_fields(board_state& s) {
    vrc4_board::state_fields(s);
    s.u8(prg_8000);
    s.u8(prg_c000);
    s.u8(prg_swap);
}
