// What every board of the list keeps, whatever its registers: after seeded random
// writes of $4018-$FFFF and frames of scanlines with rendering on, no visible page lies
// outside the ROM, the RAM or the board's own memory; a reset brings back the power-up
// mapping; the bare rig and the machine agree; a state saved, then loaded after a reset,
// brings back the mapping and the board's saved bytes. Each runs on 32 KB, 128 KB,
// 512 KB and 48 KB of PRG, each with CHR ROM and with CHR RAM. A board added to
// mappers/board_list.h is tested here without another line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/board_factory.h"
#include "core/cart_mapper.h"
#include "core/nes.h"
#include "core/nes_ppu.h"
#include "support/board_kit.h"

namespace {

// Boards whose reset leaves some of their state as it was, so that a reset after other
// writes need not bring back the power-up mapping. Name the board and the state it keeps.
struct reset_exemption {
    uint8_t mapper;
    const char* reason;
};
const std::vector<reset_exemption> kResetKeepsState = {
    {41, "the outer register (PRG bank, inner CHR enable, CHR bank bits 2-3) is not cleared by a reset"},
};

const char* reset_exemption_for(uint8_t mapper) {
    for (const reset_exemption& e : kResetKeepsState)
        if (e.mapper == mapper) return e.reason;
    return nullptr;
}

struct cart_size {
    const char* name;
    int prg_16k;
    int chr_8k;  // 0: CHR RAM
};
// The odd size has a PRG and a CHR ROM that are not powers of two.
const cart_size kSizes[] = {
    {"32k_chr_rom", 2, 1},     {"32k_chr_ram", 2, 0},   {"128k_chr_rom", 8, 16}, {"128k_chr_ram", 8, 0},
    {"512k_chr_rom", 32, 32}, {"512k_chr_ram", 32, 0}, {"48k_chr_rom", 3, 3},   {"48k_chr_ram", 3, 0},
};

constexpr int kWrites = 3000;
constexpr int kWritesPerFrame = 250;

// Register-like writes: bursts on one address (serial ports), addresses with few low
// bits (most decoders), anywhere in $4018-$FFFF, small values and any byte.
kit::write_list random_writes(uint32_t seed, int count) {
    std::mt19937 rng(seed);
    kit::write_list out;
    uint16_t address = 0x8000;
    for (int i = 0; i < count; ++i) {
        const uint32_t r = rng();
        if ((r & 3) != 0 || i == 0) {
            const uint32_t a = rng();
            switch ((r >> 2) & 3) {
            case 0: address = static_cast<uint16_t>(0x4018 + a % (0x10000 - 0x4018)); break;
            case 1: address = static_cast<uint16_t>(0x8000 | (a & 0xF00F)); break;
            case 2: address = static_cast<uint16_t>(0x6000 | (a & 0x1F0F)); break;
            default: address = static_cast<uint16_t>(0x4000 | (a & 0x1F0F) | 0x0018); break;
            }
        }
        const uint32_t v = rng();
        const uint8_t value = (v & 0x100) ? static_cast<uint8_t>(v & 0x1F) : static_cast<uint8_t>(v);
        out.push_back({address, value});
    }
    return out;
}

struct board_param {
    uint8_t mapper;
    const char* class_name;
};

std::vector<board_param> every_board() {
    std::vector<board_param> out;
    for (const kit::listed_board& b : kit::listed_boards()) out.push_back({b.number, b.class_name});
    return out;
}

class EveryBoard : public ::testing::TestWithParam<board_param> {
protected:
    uint8_t mapper() const { return GetParam().mapper; }
    size_t board_size() const { return kit::listed_board_for(mapper())->size; }
    kit::bytes image(const cart_size& s) const { return kit::board_image(mapper(), s.prg_16k, s.chr_8k); }
    uint32_t seed(const cart_size& s) const { return mapper() * 131u + static_cast<uint32_t>(s.prg_16k * 7 + s.chr_8k); }

    std::string visible(kit::board_rig& rig) const { return kit::visible_pages(rig.board(), rig.sram(), board_size()); }
    std::string visible(kit::machine_rig& rig) const {
        return kit::visible_pages(rig.board(), rig.nes().sram, board_size());
    }

    // The writes in frames: after every kWritesPerFrame writes one frame of scanlines
    // and vertical blank with background and sprites shown, so IRQ counters run.
    template <class Rig>
    void play(Rig& rig, NES_PPU& ppu, const kit::write_list& writes, const cart_size& s) {
        ppu.regs[1] = 0x18;
        for (size_t i = 0; i < writes.size(); ++i) {
            rig.write(writes[i].first, writes[i].second);
            if ((i + 1) % kWritesPerFrame == 0) {
                kit::drive_frames(rig.board(), 1);
                const std::string now = visible(rig);
                ASSERT_FALSE(kit::has_stray_page(now)) << s.name << " after write " << i << ": " << now;
            }
        }
    }
};

TEST_P(EveryBoard, PagesStayInsideTheirMemory) {
    for (const cart_size& s : kSizes) {
        SCOPED_TRACE(s.name);
        kit::board_rig rig(image(s));
        ASSERT_FALSE(kit::has_stray_page(visible(rig))) << "after reset: " << visible(rig);
        play(rig, rig.ppu(), random_writes(seed(s), kWrites), s);
    }
}

TEST_P(EveryBoard, ResetRestoresThePowerUpMapping) {
    if (const char* reason = reset_exemption_for(mapper())) GTEST_SKIP() << reason;
    for (const cart_size& s : kSizes) {
        SCOPED_TRACE(s.name);
        kit::board_rig rig(image(s));
        const std::string power_up = visible(rig);
        play(rig, rig.ppu(), random_writes(seed(s), kWrites), s);
        rig.reset();
        EXPECT_EQ(visible(rig), power_up);
    }
}

// The same writes and frames through NES::write_memory and through the bare rig.
TEST_P(EveryBoard, BareRigAndMachineAgree) {
    for (const cart_size& s : kSizes) {
        SCOPED_TRACE(s.name);
        const kit::write_list writes = random_writes(seed(s) + 1, kWrites / 2);
        std::vector<std::string> bare, machine;
        {
            kit::board_rig rig(image(s));
            bare.push_back(visible(rig));
            for (size_t from = 0; from < writes.size(); from += kWritesPerFrame) {
                const kit::write_list part(writes.begin() + from,
                                           writes.begin() + std::min(writes.size(), from + kWritesPerFrame));
                play(rig, rig.ppu(), part, s);
                bare.push_back(visible(rig));
            }
        }
        kit::machine_rig rig(image(s));
        machine.push_back(visible(rig));
        for (size_t from = 0; from < writes.size(); from += kWritesPerFrame) {
            const kit::write_list part(writes.begin() + from,
                                       writes.begin() + std::min(writes.size(), from + kWritesPerFrame));
            play(rig, *rig.nes().ppu, part, s);
            machine.push_back(visible(rig));
        }
        EXPECT_EQ(machine, bare);
    }
}

TEST_P(EveryBoard, StateRoundTripRestoresMappingAndBoardBytes) {
    for (const cart_size& s : kSizes) {
        SCOPED_TRACE(s.name);
        kit::machine_rig rig(image(s));
        play(rig, *rig.nes().ppu, random_writes(seed(s) + 2, kWrites / 2), s);
        const std::string saved = visible(rig);
        const auto bytes = kit::board_bytes(rig.board());
        ASSERT_TRUE(kit::save_reset_load(rig));
        EXPECT_EQ(visible(rig), saved);
        EXPECT_EQ(kit::board_bytes(rig.board()), bytes);
    }
}

// The state keeps page 3 and CHR-ROM name tables after the board's own bytes.
TEST_P(EveryBoard, BoardBytesStayBeforeTheStatesOwnTail) {
    for (const cart_size& s : kSizes) {
        SCOPED_TRACE(s.name);
        kit::machine_rig rig(image(s));
        play(rig, *rig.nes().ppu, random_writes(seed(s) + 3, kWrites / 2), s);
        std::array<uint8_t, 128> out;
        out.fill(0xA5);
        rig.board().save_state_bytes(out.data());
        for (size_t i = kBoardStateBytes; i < out.size(); ++i) ASSERT_EQ(out[i], 0xA5) << "byte " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(List, EveryBoard, ::testing::ValuesIn(every_board()),
                         [](const ::testing::TestParamInfo<board_param>& info) {
                             char name[16];
                             std::snprintf(name, sizeof name, "mapper_%03d", info.param.mapper);
                             return std::string(name);
                         });

}  // namespace
