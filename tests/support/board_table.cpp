/*
 * Runs table rows against a board image built from each row's mapper, sizes, header flags and CRC.
 * Mapping and state rows share expect_maps, which applies the writes and then compares the PRG (or
 * $6000) view, the CHR and the name tables. A state row first passes through a saved file into a
 * fresh machine. IRQ rows drive whole frames and compare the first IRQs by frame and line.
 */
#include "support/board_table.h"

#include <ostream>

#include "core/nes_ppu.h"
#include "core/save_state.h"
#include "support/temp_dir.h"

namespace kit {

namespace {
// The case's writes on a rig, then its expected maps.
template <class Rig>
void expect_maps(Rig& rig, const board_case& c) {
    apply(rig, c.writes);
    if (c.prg6.empty()) {
        EXPECT_EQ(rig.prg(), c.prg) << c.label;
    } else {
        EXPECT_EQ(rig.prg6(), c.prg6) << c.label;
    }
    EXPECT_EQ(rig.chr(), c.chr) << c.label;
    EXPECT_EQ(rig.nt(), c.nt) << c.label;
}
}  // namespace

void expect_mapping(const board_case& c) {
    board_rig rig(board_image(c.mapper, c.prg_16k, c.chr_8k, c.flags6, c.crc));
    expect_maps(rig, c);
}

void expect_state_goes_on(const state_case& c) {
    const bytes image = board_image(c.then.mapper, c.then.prg_16k, c.then.chr_8k, c.then.flags6, c.then.crc);
    temp_dir dir;
    const std::string path = dir.file("state.ss0");
    {
        machine_rig saving(image);
        apply(saving, c.before_save);
        ASSERT_EQ(state_save_file(path.c_str(), &saving.nes()), 1) << c.then.label;
    }
    machine_rig loading(image);
    ASSERT_EQ(state_load_file(path.c_str(), &loading.nes()), 1) << c.then.label;
    expect_maps(loading, c.then);
}

void PrintTo(const frame_line& f, std::ostream* os) { *os << "frame " << f.frame << " line " << f.line; }

void expect_irqs(const irq_case& c) {
    board_rig rig(board_image(c.mapper, c.prg_16k, c.chr_8k, c.flags6, c.crc));
    rig.ppu().regs[1] = c.shown;
    apply(rig, c.writes);
    constexpr int kLinesPerFrame = 262;
    const std::vector<irq_event> events = drive_frames(rig.board(), c.frames, kLinesPerFrame - 1);
    std::vector<frame_line> first;
    for (const irq_event& e : events) {
        if (first.size() == c.fires.size()) break;
        // Dividing the call index by 262 gives the frame: call 530 falls in frame 2 (530 / 262).
        first.push_back({e.call / kLinesPerFrame, e.line});
    }
    EXPECT_EQ(first, c.fires) << c.label;
    // The default of -1 skips the count check.
    if (c.total >= 0) {
        EXPECT_EQ(static_cast<int>(events.size()), c.total) << c.label;
    }
}

}  // namespace kit
