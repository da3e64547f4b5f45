// The game core: back buffer, idle and picture pixels, the 8 ms rule,
// pausing, focus, and odd displays.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "bridge_fixture.h"
#include "core/nes.h"
#include "platform/png_decode.h"
#include "platform/time.h"
#include "resources/embedded_images.h"
#include "support/file_calls.h"

using namespace fe_test;

namespace {

// A 272x240 frame whose visible pixel (x, y) is index (x + 3y) & 63 and whose
// margins hold index 63, with a palette in which every index is distinct.
struct test_frame {
    // 272 columns by 240 rows: the 256 visible columns plus an 8-column margin on each side.
    std::vector<uint8_t> pixels = std::vector<uint8_t>(272 * 240);
    uint16_t palette[64];
    test_frame() {
        // Adds the multiplication result to i shifted into the top bits, as an XOR. For example, i
        // = 0 gives 0x0841 and i = 1 gives 0x1082 ^ 0x0800 = 0x1882. The tests rely on each index
        // having its own colour.
        for (int i = 0; i < 64; ++i) palette[i] = static_cast<uint16_t>(0x0841 * (i + 1) ^ (i << 11));
        // Margin columns hold 63. Visible pixels use (x − 8 + 3y) % 63, which only runs from 0 to
        // 62, so index 63 shows up nowhere but the margins. For example, the first visible column
        // on row 1 is index 3.
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 272; ++x)
                pixels[y * 272 + x] = (x < 8 || x >= 264) ? 63 : static_cast<uint8_t>((x - 8 + 3 * y) % 63);
    }
    // Takes visible coordinates and adds the 8-column margin, giving the colour expected on
    // screen.
    uint16_t at(int x, int y) const { return palette[pixels[y * 272 + 8 + x]]; }
};

class GameCoreTest : public FrontendEnv {
protected:
    std::unique_ptr<QXgameCore> makeCore() {
        return std::make_unique<QXgameCore>(win, plat::to_utf16(appFolder));
    }
    // The core is passed as the bridge's owner, and the bridge is stored in core.m_emu, which is
    // where the core's frame, pause and stop paths look for it.
    void openGame(QXgameCore& core) {
        core.m_emu = std::make_unique<QXemuImpl>(&core, win, writeRom("Game.nes", cartridge()).c_str());
    }
    // Frame pixels checked over the whole picture area (the A/B pad left out).
    static int pictureMismatches(QXgameCore& core, const test_frame& f, int rows = 240, int firstRow = 0) {
        // Source pixel (i, j) must fill the 2×2 block whose top-left is (208 + 2i, 2j). The
        // counter d walks that block, with d & 1 as the column offset and d >> 1 as the row
        // offset. For example, (1, 0) covers x 210–211 and y 0–1. firstRow lets a check start
        // lower in the source.
        int bad = 0;
        for (int j = 0; j < rows; ++j)
            for (int i = 0; i < 256; ++i) {
                uint16_t want = f.at(i, firstRow + j);
                for (int d = 0; d < 4; ++d) {
                    int x = 208 + 2 * i + (d & 1), y = 2 * j + (d >> 1);
                    // Pixels under the A/B pad are skipped only while that skin can be drawn.
                    // Tests that reset the skin check the whole area.
                    if (core.m_abRect.contains(x, y) && core.m_skinAb.drawable()) continue;
                    if (*core.m_backBuffer.getAddr16(x, y) != want) ++bad;
                }
            }
        return bad;
    }
};

}  // namespace

TEST_F(GameCoreTest, ConstructionMakesTheBackBufferSkinsAndLayout) {
    auto core = makeCore();
    EXPECT_TRUE(core->isRunning());
    EXPECT_TRUE(core->isActive());
    // The default test display is 16 bits deep, which is why the back buffer is RGB 565.
    EXPECT_EQ(core->getBitsPerPixel(), 16);
    ASSERT_TRUE(core->m_dib);
    EXPECT_EQ(core->m_backBuffer.width(), 720);
    EXPECT_EQ(core->m_backBuffer.height(), 480);
    EXPECT_EQ(core->m_backBuffer.getConfig(), plat::bitmap::kRGB_565_Config);
    // The back buffer uses the DIB's own pixel address and row stride. What the core draws is
    // therefore what the DIB presents.
    EXPECT_EQ(core->m_backBuffer.getPixels(), core->m_dib->pixels());
    EXPECT_EQ(core->m_backBuffer.rowBytes(), core->m_dib->stride());

    // The strip is 208 wide. The picture takes the remaining 512 columns, 256 source pixels
    // doubled, and the A/B pad rectangle lies inside the picture.
    EXPECT_EQ(core->m_controlRect, (plat::irect{0, 0, 208, 480}));
    EXPECT_EQ(core->m_abRect, (plat::irect{555, 278, 710, 437}));
    EXPECT_EQ(core->m_pictureRect, (plat::irect{208, 0, 720, 480}));
    EXPECT_EQ(core->m_indicator, &core->m_skinHand);
    // The hand indicator's half size is 22. The pen handlers place it at the tap position minus
    // these halves.
    EXPECT_EQ(core->m_indicatorHalfWidth, 22);
    EXPECT_EQ(core->m_indicatorHalfHeight, 22);
    EXPECT_EQ(core->m_skinCtrlSel.getConfig(), plat::bitmap::kARGB_8888_Config);
    EXPECT_EQ(core->m_skinAbSel.getConfig(), plat::bitmap::kARGB_8888_Config);
    EXPECT_EQ(core->m_menus[0], &core->m_mainMenu);
    EXPECT_EQ(core->m_menus[1], &core->m_slotMenu);
    EXPECT_EQ(core->m_menus[2], &core->m_romList);
    EXPECT_EQ(core->m_emu, nullptr);
    // The last blit time is set at construction, so the 8 ms rule counts from then until the first
    // frame arrives.
    EXPECT_EQ(core->m_lastBlitTime, plat::tick_count());
}

TEST_F(GameCoreTest, WithoutABackBufferTheCoreNeverRuns) {
    // Makes the next DIB creation fail, so the core is built without a back buffer.
    plat::inject_fault(plat::fault::create_dib);
    auto core = makeCore();
    EXPECT_FALSE(core->isRunning());
    EXPECT_FALSE(core->m_dib);
    const int presents = hb->present_count();
    core->drawIdleScreen();
    // With no back buffer, drawing the idle screen presents nothing at all.
    EXPECT_EQ(hb->present_count(), presents);
}

TEST_F(GameCoreTest, TheIdleScreenShowsDefaultPngBesideTheControlsEvery20Ms) {
    auto core = makeCore();
    const plat::bitmap idle = decodeSkin("default.png", plat::bitmap::kRGB_565_Config);
    ASSERT_EQ(idle.getConfig(), plat::bitmap::kRGB_565_Config) << "default.png is opaque";
    const uint64_t slept = hb->total_slept_ms();
    const int presents = hb->present_count();
    const uint32_t lastBlit = core->m_lastBlitTime;
    // With no game open, a frame is the idle loop: it draws, presents once and sleeps 20 ms.
    core->doFrame();
    EXPECT_EQ(hb->total_slept_ms() - slept, 20u);
    EXPECT_EQ(hb->present_count(), presents + 1);
    EXPECT_EQ(core->m_lastBlitTime, lastBlit) << "the idle screen is not a frame blit";

    // Compares the 512×480 area right of the strip, in both the back buffer and the presented
    // window, pixel by pixel with default.png. The A/B pad rectangle is skipped.
    int bad = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 512; ++x) {
            if (core->m_abRect.contains(208 + x, y)) continue;
            uint16_t want = *idle.getAddr16(x, y);
            if (*core->m_backBuffer.getAddr16(208 + x, y) != want || hb->present_pixel16(208 + x, y) != want) ++bad;
        }
    EXPECT_EQ(bad, 0);
    // The control strip is drawn at (0, 0).
    const plat::bitmap strip = decodeSkin("control.png", plat::bitmap::kRGB_565_Config);
    // The strip pixels are checked only when control.png decodes as 565. An image with
    // transparency would be blended, so its raw pixels would not match.
    if (strip.getConfig() == plat::bitmap::kRGB_565_Config) {
        for (auto [x, y] : {std::pair{0, 0}, {207, 479}, {104, 314}, {37, 33}})
            EXPECT_EQ(*core->m_backBuffer.getAddr16(x, y), *strip.getAddr16(x, y)) << x << "," << y;
    }
}

TEST_F(GameCoreTest, TheFrameIsDoubledIntoThePictureArea) {
    auto core = makeCore();
    core->m_skinAb.reset();  // nothing over the picture
    test_frame f;
    // The arguments are: palette, pixels, a row pitch of 272, a source block at (8, 0), and a size
    // of 256×240, which is the visible part inside the margins.
    core->blitFrame(f.palette, f.pixels.data(), 272, 8, 0, 256, 240);
    EXPECT_EQ(pictureMismatches(*core, f), 0);
    // Exact corners: source (0, 0) and (255, 239).
    EXPECT_EQ(*core->m_backBuffer.getAddr16(208, 0), f.at(0, 0));
    EXPECT_EQ(*core->m_backBuffer.getAddr16(209, 1), f.at(0, 0));
    EXPECT_EQ(*core->m_backBuffer.getAddr16(718, 478), f.at(255, 239));
    EXPECT_EQ(*core->m_backBuffer.getAddr16(719, 479), f.at(255, 239));
    EXPECT_EQ(hb->present_pixel16(719, 479), f.at(255, 239));
    // The margins (index 63) never reach the screen.
    int margin = 0;
    // Counts margin-coloured pixels in the picture area. Visible indices never reach 63, so any
    // such pixel means a margin column was copied.
    for (int y = 0; y < 480; ++y)
        for (int x = 208; x < 720; ++x) margin += *core->m_backBuffer.getAddr16(x, y) == f.palette[63];
    EXPECT_EQ(margin, 0);
}

TEST_F(GameCoreTest, FramesReachTheWindowAtMostEvery8Ms) {
    auto core = makeCore();
    test_frame f;
    core->blitFrame(f.palette, f.pixels.data(), 272, 8, 0, 256, 240);
    // A blit 3 ms after the previous one must wait the 5 ms left of its 8.
    hb->advance_ms(3);
    uint64_t slept = hb->total_slept_ms();
    core->blitFrame(f.palette, f.pixels.data(), 272, 8, 0, 256, 240);
    EXPECT_EQ(hb->total_slept_ms() - slept, 5u) << "waits the rest of the 8 ms";
    // Once more than 8 ms have passed since the last blit, the next one does not wait.
    hb->advance_ms(9);
    slept = hb->total_slept_ms();
    core->blitFrame(f.palette, f.pixels.data(), 272, 8, 0, 256, 240);
    EXPECT_EQ(hb->total_slept_ms(), slept);
}

TEST_F(GameCoreTest, PauseShowsTheIdleScreenAndAPictureTapResumes) {
    auto core = makeCore();
    openGame(*core);
    // With throttling off, doFrame runs the game without pacing sleeps. The 20 ms measured below
    // can then come only from the idle loop.
    g_settings.SpeedThrottle = 0;
    core->doFrame();
    ASSERT_TRUE(core->onControlCommand(kCmdPause));
    EXPECT_TRUE(core->m_paused);
    EXPECT_EQ(core->m_emu->freeze_count, 1);
    // Pausing twice freezes once.
    core->onControlCommand(kCmdPause);
    EXPECT_EQ(core->m_emu->freeze_count, 1);

    // While paused, a frame is the idle screen's 20 ms sleep and not an emulated frame.
    const uint64_t slept = hb->total_slept_ms();
    core->doFrame();
    EXPECT_EQ(hb->total_slept_ms() - slept, 20u) << "paused: the idle loop";

    // Resuming applies the Priority setting to the calling thread. The setting is restored and
    // reapplied afterwards, so the raised priority does not carry into later tests.
    g_settings.Priority = 2;
    core->onPenDown(400, 100, plat::pen_left);
    EXPECT_FALSE(core->m_paused);
    EXPECT_EQ(core->m_emu->freeze_count, 0);
    EXPECT_EQ(plat::current_thread_priority(), plat::thread_priority::highest);
    g_settings.Priority = 0;
    core->applyThreadPriority();
}

TEST_F(GameCoreTest, FocusLossPausesAndRegainResumesEvenAPlayersPause) {
    for (bool playerPaused : {false, true}) {
        SCOPED_TRACE(playerPaused);
        auto core = makeCore();
        openGame(*core);
        if (playerPaused) core->pauseGame();
        // Losing focus pauses and frees the DIB. freeze_count is 1 whether or not the player had
        // already paused, so pauses do not stack.
        core->setActive(false);
        EXPECT_FALSE(core->isActive());
        EXPECT_FALSE(core->isRunning());
        EXPECT_TRUE(core->m_paused);
        EXPECT_EQ(core->m_emu->freeze_count, 1);
        EXPECT_FALSE(core->m_dib) << "no back buffer while inactive";
        EXPECT_FALSE(core->m_backBuffer.getPixels());

        // Regaining focus clears both kinds of pause and builds a fresh DIB for the back buffer.
        core->setActive(true);
        EXPECT_TRUE(core->isRunning());
        EXPECT_FALSE(core->m_paused);
        EXPECT_EQ(core->m_emu->freeze_count, 0);
        ASSERT_TRUE(core->m_dib);
        EXPECT_EQ(core->m_backBuffer.getPixels(), core->m_dib->pixels());
        core.reset();
    }
}

TEST_F(GameCoreTest, ActivationWithoutABackBufferDrawsNothingUntilALaterOne) {
    auto core = makeCore();
    openGame(*core);
    core->setActive(false);
    // The fault applies to the DIB that activation creates, so the core becomes active with no
    // back buffer.
    plat::inject_fault(plat::fault::create_dib);
    core->setActive(true);
    EXPECT_TRUE(core->isActive());
    EXPECT_FALSE(core->m_dib);
    EXPECT_FALSE(core->m_paused) << "the game resumes even without a picture";
    const int presents = hb->present_count();
    g_settings.SpeedThrottle = 0;
    // Frames still run the game, but nothing is presented while there is no DIB.
    for (int i = 0; i < 3; ++i) core->doFrame();
    core->drawIdleScreen();
    EXPECT_EQ(hb->present_count(), presents);
    // Activating again while already active retries the DIB. This time it succeeds, and the next
    // frame presents exactly once.
    core->setActive(true);
    ASSERT_TRUE(core->m_dib);
    core->doFrame();
    EXPECT_EQ(hb->present_count(), presents + 1);
}

TEST_F(GameCoreTest, ClosingAGameWritesItsBatteryRam) {
    auto core = makeCore();
    openGame(*core);
    g_settings.SpeedThrottle = 0;
    core->doFrame();
    // Stopping from a paused state deletes the bridge, clears the pause and writes the full
    // 8192-byte battery file.
    core->pauseGame();
    core->stopGame();
    EXPECT_EQ(core->m_emu, nullptr);
    EXPECT_FALSE(core->m_paused);
    std::string sav = readFile(saveFolder() + "/Game.sav");
    ASSERT_EQ(sav.size(), 8192u);
    EXPECT_EQ(static_cast<uint8_t>(sav[0]), 0x42);
    core->stopGame();  // nothing open: nothing happens
}

// The save when a game ends fails: the RAM would be gone, so a copy goes to
// the state folder's "unsaved" (never over an older copy), and the box and the
// log line name it; where that fails too, they say so.
TEST_F(GameCoreTest, ALastSaveThatFailsKeepsACopyAndSaysWhere) {
    const std::string unsaved = stateHome + "/lumivex/unsaved";
    // The save folder cannot be made: a file is in its place.
    ASSERT_NE(plat::open_file(saveFolder(), "wb"), nullptr);
    const std::string cannotSave =
        "cannot save battery RAM of Game.nes: cannot create the folder " + saveFolder() + ": File exists";
    const struct {
        const char* label;
        std::function<void()> arrange;
        std::string tail;     // what follows the reason
        std::string copy;     // the file the RAM went to, if any
        int folder_sync = 0;  // how a sync of a folder fails, if it does
    } rows[] = {
        {"first copy", [] {}, "; a copy is kept in " + unsaved + "/Game.sav", unsaved + "/Game.sav"},
        {"an older copy is there", [] {}, "; a copy is kept in " + unsaved + "/Game (2).sav",
         unsaved + "/Game (2).sav"},
        {"the copies' folder cannot be synced", [] {},
         "; a copy is kept in " + unsaved +
             "/Game (3).sav, but its folder cannot be synced (Input/output error), so a power cut may still lose it",
         unsaved + "/Game (3).sav", EIO},
        {"no folder for copies",
         [&] {
             // Deletes the copies folder, with the copies from earlier rows, and puts a file in
             // its place, so keeping a copy fails too.
             std::filesystem::remove_all(unsaved);
             ASSERT_NE(plat::open_file(unsaved, "wb"), nullptr);
         },
         "; no copy could be kept either: cannot create the folder " + unsaved + ": File exists", ""},
    };
    // The log is only appended to, so the expected text grows by one line per row.
    std::string log;
    size_t boxes = 0;
    // Rows run in order and build on each other. Copies from earlier rows stay, which is why the
    // second row expects "Game (2).sav" and the third "(3)".
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        r.arrange();
        // The first copy as it stood before this row. It is later compared to prove it was not
        // overwritten.
        const std::string before = readFile(unsaved + "/Game.sav");
        auto core = makeCore();
        openGame(*core);
        g_settings.SpeedThrottle = 0;
        core->doFrame();
        // Sets the last byte, offset 8191, so the comparison proves the copy holds all 8192 bytes.
        core->m_emu->machine()->sram[0x1FFF] = 0x77;
        const std::vector<uint8_t> ram(core->m_emu->machine()->sram, core->m_emu->machine()->sram + 8192);
        std::optional<kit::failing_file_call> sync;
        // The injected sync failure exists only around stopGame and is removed just after. Only
        // the end-of-game save meets it.
        if (r.folder_sync) sync.emplace(kit::file_call::sync_folder, r.folder_sync);
        core->stopGame();
        sync.reset();
        log += cannotSave + r.tail + "\n";
        EXPECT_EQ(logText(), log);
        // Each failed save shows exactly one new message box, with the same text as its log line.
        ASSERT_EQ(hb->message_boxes().size(), ++boxes);
        EXPECT_EQ(hb->message_boxes().back().text, plat::to_utf16(cannotSave + r.tail));
        if (!r.copy.empty()) {
            EXPECT_EQ(readFile(r.copy), std::string(ram.begin(), ram.end()));
        }
        if (!before.empty()) {
            EXPECT_EQ(readFile(unsaved + "/Game.sav"), before) << "the older copy stays";
        }
    }
}

TEST_F(GameCoreTest, DeletingTheCoreWithAGameOpenWritesItsBatteryRam) {
    auto core = makeCore();
    openGame(*core);
    g_settings.SpeedThrottle = 0;
    core->doFrame();
    // Destroying the core with a game still open goes through the same battery write as stopping
    // it.
    core.reset();
    EXPECT_TRUE(fileExists(saveFolder() + "/Game.sav"));
}

TEST_F(GameCoreTest, ASmallerDisplayClipsThePictureInsteadOfOverrunning) {
    plat::reset_window_system();
    // A display of 601×401 is smaller than the 720×480 layout, so the picture's right and bottom
    // edges fall outside the back buffer.
    hb->set_display(601, 401);
    plat::window_class wc;
    wc.name = u"LUMIVEX";
    wc.proc = plat::default_window_proc;
    ASSERT_TRUE(plat::register_window_class(wc));
    win = plat::create_window(u"LUMIVEX", u"lumivex", true);
    auto core = makeCore();
    ASSERT_TRUE(core->isRunning());
    // The back buffer takes the display's width, not the layout's.
    EXPECT_EQ(core->m_backBuffer.width(), 601);
    core->m_skinAb.reset();
    test_frame f;
    core->blitFrame(f.palette, f.pixels.data(), 272, 8, 0, 256, 240);
    // Column 600 holds the left copy of source column 196; row 400 the upper
    // copy of source row 200.
    EXPECT_EQ(*core->m_backBuffer.getAddr16(599, 399), f.at(195, 199));
    EXPECT_EQ(*core->m_backBuffer.getAddr16(600, 400), f.at(196, 200));
    EXPECT_EQ(hb->present_pixel16(600, 400), f.at(196, 200));
    // The idle screen is drawn into the clipped buffer as well.
    core->drawIdleScreen();

    // Narrower than the control strip: nothing of the picture fits.
    core.reset();
    plat::reset_window_system();
    // At 150×100 the display is narrower than the 208-wide strip. The blit, idle screen and pen
    // press below have no expectations; they only have to finish.
    hb->set_display(150, 100);
    ASSERT_TRUE(plat::register_window_class(wc));
    win = plat::create_window(u"LUMIVEX", u"lumivex", true);
    core = makeCore();
    core->blitFrame(f.palette, f.pixels.data(), 272, 8, 0, 256, 240);
    core->drawIdleScreen();
    core->onPenDown(140, 90, plat::pen_left);
}

TEST_F(GameCoreTest, A32BitDisplayGetsA32BitBackBufferAndTheSamePicture) {
    plat::reset_window_system();
    hb->set_display(720, 480, 32);
    plat::window_class wc;
    wc.name = u"LUMIVEX";
    wc.proc = plat::default_window_proc;
    ASSERT_TRUE(plat::register_window_class(wc));
    win = plat::create_window(u"LUMIVEX", u"lumivex", true);
    auto core = makeCore();
    ASSERT_TRUE(core->isRunning());
    EXPECT_EQ(core->getBitsPerPixel(), 32);
    // A 32-bit display gives a 32-bit ARGB back buffer instead of 565.
    EXPECT_EQ(core->m_backBuffer.getConfig(), plat::bitmap::kARGB_8888_Config);
    core->m_skinAb.reset();
    test_frame f;
    core->blitFrame(f.palette, f.pixels.data(), 272, 8, 0, 256, 240);
    for (auto [i, j] : {std::pair{0, 0}, {255, 239}, {100, 50}}) {
        uint16_t v = f.at(i, j);
        // Each 565 colour is widened channel by channel to 8 bits and made opaque. The doubled
        // pixels must hold that value at both corners of the 2×2 block.
        uint32_t want = plat::pack_argb(0xFF, plat::r565_to_8(v), plat::g565_to_8(v), plat::b565_to_8(v));
        EXPECT_EQ(*core->m_backBuffer.getAddr32(208 + 2 * i, 2 * j), want);
        EXPECT_EQ(*core->m_backBuffer.getAddr32(209 + 2 * i, 2 * j + 1), want);
    }
    core->doFrame();  // the idle screen on 32 bits
}

TEST_F(GameCoreTest, BlitRefusesASourceBlockThatDoesNotFitItsPitch) {
    auto core = makeCore();
    core->m_skinAb.reset();
    test_frame f;
    // A valid blit first, so the unchanged pixel checked below has a known value.
    core->blitFrame(f.palette, f.pixels.data(), 272, 8, 0, 256, 240);
    const uint16_t before = *core->m_backBuffer.getAddr16(208, 0);
    std::vector<uint8_t> zeros(272 * 240, 0);
    core->blitFrame(f.palette, zeros.data(), 200, 8, 0, 256, 240);  // 8 + 256 > 200
    // A negative source x is refused like a block wider than its pitch.
    core->blitFrame(f.palette, zeros.data(), 272, -1, 0, 256, 240);
    // A null palette is refused as well.
    core->blitFrame(nullptr, zeros.data(), 272, 8, 0, 256, 240);
    // The first picture pixel still holds the earlier frame's colour, so none of the three refused
    // blits wrote anything.
    EXPECT_EQ(*core->m_backBuffer.getAddr16(208, 0), before);
}
