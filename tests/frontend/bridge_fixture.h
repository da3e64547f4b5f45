#pragma once
// The front end on the headless backend: a window, a private device root and
// program folder, default settings, and small cartridges built in the test.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/save_paths.h"
#include "core/settings.h"
#include "core/sound_mgr.h"
#include "frontend/emu_bridge.h"
#include "frontend/game_core.h"
#include "frontend/log_file.h"
#include "platform/faults.h"
#include "platform/files.h"
#include "platform/headless.h"
#include "platform/png_decode.h"
#include "platform/text_conv.h"
#include "platform/window.h"
#include "resources/embedded_images.h"
#include "support/board_kit.h"

namespace fe_test {

// A sound manager that the bridge takes for a real device: it hands out one
// block and counts submissions as its position.
struct device_sound_mgr : sound_mgr {
    device_sound_mgr(int rate = 22050, int bits = 8) : sound_mgr(rate, bits) {}
    void spare1() override {}
    void pause() override {}
    void restart() override {}
    void reset() override {}
    bool get_block(int, uint8_t** data, uint32_t* length) override {
        *data = block;
        *length = sizeof block;
        return true;
    }
    int submit_block() override { return ++position; }
    int get_buffer_length() override { return 0; }
    int get_position() override { return position; }
    bool is_null_device() override { return false; }
    uint8_t block[4096] = {};
    int position = 0;
};


// A skin as the program carries it, decoded afresh.
inline plat::bitmap decodeSkin(const char* name, plat::bitmap::config c) {
    plat::bitmap bm;
    const embedded_image* img = find_embedded_image(name);
    if (img) plat::decode_png(img->data, img->size, bm, c);
    return bm;
}

// Pixels of the picture area (the A/B pad left out) where the window does not
// show default.png.
inline int idlePictureMismatches(const plat::headless_backend& hb, const QXgameCore& core) {
    const plat::bitmap idle = decodeSkin("default.png", plat::bitmap::kRGB_565_Config);
    if (idle.getConfig() != plat::bitmap::kRGB_565_Config) return -1;
    int bad = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 512; ++x)
            if (!core.m_abRect.contains(208 + x, y) && hb.present_pixel16(208 + x, y) != *idle.getAddr16(x, y)) ++bad;
    return bad;
}

inline std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline bool fileExists(const std::string& path) { return plat::file_attributes(path) != plat::kInvalidAttributes; }

// 32 KB NROM program at $8000: stores $42 at $6000 (battery RAM) and spins.
// NMI and IRQ land on the spin too.
inline kit::bytes spinProgram(uint8_t sramByte = 0x42) {
    kit::bytes prg(0x8000, 0xEA);
    const uint8_t code[] = {0x78, 0xA9, sramByte, 0x8D, 0x00, 0x60, 0x4C, 0x06, 0x80};
    std::copy(std::begin(code), std::end(code), prg.begin());
    auto vec = [&](size_t at, uint16_t v) {
        prg[at] = static_cast<uint8_t>(v & 0xFF);
        prg[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    vec(0x7FFA, 0x8006);
    vec(0x7FFC, 0x8000);
    vec(0x7FFE, 0x8006);
    return prg;
}

inline kit::bytes cartridge(int mapper = 0, bool battery = true) {
    kit::ines header;
    header.prg_16k = 2;
    header.chr_8k = 1;
    header.mapper = mapper;
    header.flags6 = battery ? 0x02 : 0x00;
    kit::bytes prg = spinProgram();
    return kit::build_ines(header, &prg);
}

class FrontendEnv : public ::testing::Test {
protected:
    void SetUp() override {
        hb = &plat::use_headless();
        plat::clear_faults();
        g_settings = QXsettings();
        root = dir.path();
        stateHome = root + "/state";
        ASSERT_TRUE(plat::create_folder(stateHome));
        setenv("XDG_STATE_HOME", stateHome.c_str(), 1);
        appFolder = root + "/App";
        ASSERT_TRUE(plat::create_folder(appFolder));
        ASSERT_TRUE(plat::create_folder(appFolder + "/ROMs"));
        set_program_folder(appFolder.c_str());
        setSoundMgrFactory(nullptr);

        plat::window_class wc;
        wc.name = u"LUMIVEX";
        wc.proc = plat::default_window_proc;
        ASSERT_TRUE(plat::register_window_class(wc));
        win = plat::create_window(u"LUMIVEX", u"lumivex", true);
        ASSERT_NE(win, 0u);
    }

    void TearDown() override {
        g_settings = QXsettings();
        setSoundMgrFactory(nullptr);
        set_program_folder(nullptr);
        plat::clear_faults();
        plat::reset_window_system();
        unsetenv("XDG_STATE_HOME");
    }

    std::string writeRom(const std::string& name, const kit::bytes& image) {
        std::string path = appFolder + "/ROMs/" + name;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return {};
        std::fwrite(image.data(), 1, image.size(), f);
        std::fclose(f);
        return path;
    }

    std::string logText() { return readFile(stateHome + "/lumivex/ferrundlog.txt"); }
    std::string saveFolder() const { return root + "/AppSave"; }

    // Drops out of the frame schedule's way: nothing waits.
    void noThrottle() { g_settings.SpeedThrottle = 0; }

    kit::temp_dir dir;
    std::string root, stateHome, appFolder;
    plat::headless_backend* hb = nullptr;
    plat::window_handle win = 0;
};

// A game core on the fixture's window, frames not held to the clock;
// openGame gives it a small game.
class GameCoreEnv : public FrontendEnv {
protected:
    void SetUp() override {
        FrontendEnv::SetUp();
        noThrottle();
        core = std::make_unique<QXgameCore>(win, plat::to_utf16(appFolder));
        ASSERT_TRUE(core->isRunning());
    }
    void openGame() {
        core->m_emu = std::make_unique<QXemuImpl>(core.get(), win, writeRom("Game.nes", cartridge()).c_str());
    }

    std::unique_ptr<QXgameCore> core;
};

}  // namespace fe_test
