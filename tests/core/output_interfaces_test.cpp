/*
 * Checks the silent sound manager's answers and the pad's button byte, which is built by setting
 * and clearing bit masks.
 */
#include <gtest/gtest.h>

#include "core/controller.h"
#include "core/sound_mgr.h"

TEST(NullSoundMgr, AnswersLikeNoDevice) {
    null_sound_mgr s;
    // These are non-null sentinel values for the out-parameters, so get_block has something to
    // leave or overwrite; only its false result is checked.
    uint8_t* data = reinterpret_cast<uint8_t*>(1);
    uint32_t len = 7;
    EXPECT_FALSE(s.get_block(0, &data, &len));
    EXPECT_EQ(s.get_sample_rate(), 0);
    EXPECT_EQ(s.get_sample_bits(), 0);
    EXPECT_EQ(s.get_buffer_length(), 0);
    EXPECT_EQ(s.get_position(), 0);
    EXPECT_EQ(s.submit_block(), 0);
    EXPECT_TRUE(s.is_null_device());
    s.reset();
    s.pause();
    s.restart();
    EXPECT_EQ(s.get_position(), 0);
}

TEST(Pad, ButtonByte) {
    struct {
        uint8_t mask;
        bool on;
        uint8_t expected;
    } steps[] = {
        {NES_A, true, 0x01},
        {NES_B | NES_START, true, 0x0B},
        {NES_UP, true, 0x1B},
        {NES_B, false, 0x19},
        {NES_DOWN | NES_LEFT | NES_RIGHT | NES_SELECT, true, 0xFD},
        {0xFF, false, 0x00},
    };
    EXPECT_EQ(NES_A | NES_B | NES_SELECT | NES_START | NES_UP | NES_DOWN | NES_LEFT | NES_RIGHT, 0xFF);
    EXPECT_EQ(NES_SELECT, 4);
    EXPECT_EQ(NES_UP, 16);
    EXPECT_EQ(NES_RIGHT, 128);
    pad p;
    // The steps run on one pad and build on each other: B|START adds 0x0A to 0x01, giving 0x0B,
    // and clearing B later takes 0x1B to 0x19.
    for (auto& s : steps) {
        p.set_buttons(s.mask, s.on);
        EXPECT_EQ(p.buttons, s.expected);
    }
    p.set_buttons(0xFF, true);
    EXPECT_EQ(p.get_buttons(NES_A | NES_RIGHT), NES_A | NES_RIGHT);
    p.clear();
    EXPECT_EQ(p.buttons, 0);
}
