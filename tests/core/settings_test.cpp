/*
 * Checks the defaults of the global settings record g_settings: numeric fields against a table,
 * their byte offsets against declaration order, string paths for zero padding, and controller
 * button defaults. A compile-time check also shows that a QXsettings can be built as a constant.
 * Each table row holds a field's name, its byte offset inside g_settings and its value widened to
 * long long. String and controller rows carry 0 as a placeholder value, because only their offsets
 * are compared.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/settings.h"

namespace {

// One field of g_settings: its name for trace messages, its byte offset from the start of the
// object, and its default widened so that fields of any integer type compare alike.
struct Row {
    const char* name;
    size_t offset;
    long long value;
};

// QXsettings is not standard-layout, so offsets come from the object itself.
size_t offset_in_settings(const void* member) {
    // Subtracts the object's address from the member's address; both point into the same object,
    // so the difference is the member's offset.
    return static_cast<size_t>(static_cast<const char*>(member) - reinterpret_cast<const char*>(&g_settings));
}

// Expands to the three initialisers of a Row: the stringised field name, its offset and its value.
// That is why each use sits inside its own braces.
#define ROW(field) #field, offset_in_settings(&g_settings.field), static_cast<long long>(g_settings.field)

// Table order is declaration order; each row names its registry value.
TEST(Settings, DefaultsInDeclaredOrder) {
    const Row rows[] = {
        {ROW(RunInBackground)}, {ROW(SpeedThrottle)},   {ROW(Frameskip)},       {ROW(ForcePAL)},
        {ROW(Priority)},        {ROW(SaveRamDirType)},  {"SaveRamOtherDir", offset_in_settings(&g_settings.SaveRamOtherDir), 0},
        {ROW(SaveStateDirType)}, {"SaveStateOtherDir", offset_in_settings(&g_settings.SaveStateOtherDir), 0},
        {ROW(BlackAndWhite)},   {ROW(MoreThan8Sprites)}, {ROW(ShowAllScanlines)}, {ROW(CalculatePalette)},
        {ROW(Tint)},            {ROW(Hue)},             {ROW(FullScreen)},      {ROW(gapi)},
        {ROW(ShowFPS)},         {ROW(SoundEnabled)},    {ROW(SampleRate)},      {ROW(SampleSize)},
        {ROW(Rectangle1)},      {ROW(Rectangle2)},      {ROW(Triangle)},        {ROW(Noise)},
        {ROW(DPCM)},            {ROW(External)},        {ROW(BufferLength)},    {ROW(FilterType)},
        {"controller1", offset_in_settings(&g_settings.controller1), 0},
        {ROW(AltKeyScan)},      {"OpenPath", offset_in_settings(&g_settings.OpenPath), 0},
    };
    // Matched to rows by index, so the two lists must keep the same order; the placeholder rows
    // expect 0. For example, Tint expects 134, Hue 157 and SampleRate 22050.
    const long long expected[] = {0, 1, -1, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0, 134, 157, 0,
                                  1, 0, 0, 22050, 8, 1, 1, 1, 1, 1, 1, 20, 0, 0, 0, 0};
    // Without this guard, a row added without its expected value would shift every later
    // comparison onto the wrong field.
    ASSERT_EQ(std::size(rows), std::size(expected));
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(rows[i].value, expected[i]);
        if (i > 0) {
            // Non-static members of the same access are laid out at rising addresses, so strictly
            // rising offsets show that the table follows declaration order.
            EXPECT_GT(rows[i].offset, rows[i - 1].offset) << "field out of declared order";
        }
    }
}
#undef ROW

TEST(Settings, StringDefaultsAreZeroPadded) {
    struct {
        const char* name;
        const char* field;
        const char* value;
    } rows[] = {
        {"SaveRamOtherDir", g_settings.SaveRamOtherDir, "Save"},
        {"SaveStateOtherDir", g_settings.SaveStateOtherDir, "Save"},
        {"OpenPath", g_settings.OpenPath, "."},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_STREQ(r.field, r.value);
        // Every byte after the terminator, up to kSettingsPathLen, must be zero. For "Save" that
        // is index 4 to the end; for "." it is index 1 to the end.
        for (size_t i = std::strlen(r.value); i < kSettingsPathLen; ++i) ASSERT_EQ(r.field[i], 0) << i;
    }
}

TEST(Settings, ControllerOneDefaultsAndOtherIndices) {
    // The expected key of each button, in button index order.
    const uint8_t keys[] = {0x26, 0x28, 0x25, 0x27, 0xC1, 0xC2, 0xC3, 0xC4};
    for (int i = 0; i < NES_controller_settings::NumButtons; ++i) {
        EXPECT_EQ(g_settings.controller1.btns[i].enabled, 1u) << i;
        EXPECT_EQ(g_settings.controller1.btns[i].key, keys[i]) << i;
        EXPECT_EQ(g_settings.controller1.btns[i].turbo, 0u) << i;
    }
    // A controller made with index 1 rather than 0 gets no defaults: every button is disabled,
    // with key 0xFF and no turbo.
    NES_controller_settings second(1);
    for (auto& b : second.btns) {
        EXPECT_EQ(b.enabled, 0u);
        EXPECT_EQ(b.key, 0xFF);
        EXPECT_EQ(b.turbo, 0u);
    }
}

// A settings record can be built at compile time, so static initialisers never see it unset.
constexpr QXsettings kCompileTime{};
// static_assert forces compile-time evaluation, so the default member initialisers must be
// constant expressions.
static_assert(kCompileTime.SampleRate == 22050 && kCompileTime.OpenPath[0] == '.');

}  // namespace
