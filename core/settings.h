#pragma once
// The one settings record. Every start uses these built-in defaults; the
// registry is only ever written (on exit), never read back.
#include <cstdint>

struct NES_controller_button {
    uint32_t enabled;
    uint8_t key;      // virtual-key code; read by nothing, hardware keys never reach the game
    uint32_t turbo;
};

struct NES_controller_settings {
    enum { Up, Down, Left, Right, Select, Start, B, A, NumButtons };

    NES_controller_button btns[NumButtons];

    constexpr explicit NES_controller_settings(int index) : btns{} {
        for (auto& b : btns) {
            b.enabled = 0;
            b.key = 0xFF;
            b.turbo = 0;
        }
        set_defaults(index);
    }

    constexpr void set_defaults(int index) {
        if (index != 0) return;
        constexpr uint8_t keys[NumButtons] = {0x26, 0x28, 0x25, 0x27, 0xC1, 0xC2, 0xC3, 0xC4};
        for (int i = 0; i < NumButtons; ++i) {
            btns[i].enabled = 1;
            btns[i].key = keys[i];
        }
    }
};

constexpr int kSettingsPathLen = 260;

struct NES_settings {
    // Preferences
    uint32_t RunInBackground;
    uint32_t SpeedThrottle;
    int32_t Frameskip;           // -1 automatic, 0 never skip, N > 0 draw one frame in N
    uint32_t ForcePAL;
    int32_t Priority;            // 0 normal, 1 above normal, 2 highest
    int32_t SaveRamDirType;
    char SaveRamOtherDir[kSettingsPathLen];
    int32_t SaveStateDirType;
    char SaveStateOtherDir[kSettingsPathLen];

    // Graphics
    uint32_t BlackAndWhite;
    uint32_t MoreThan8Sprites;
    uint32_t ShowAllScanlines;
    uint32_t CalculatePalette;
    uint8_t Tint;
    uint8_t Hue;
    uint32_t FullScreen;
    uint32_t gapi;
    uint32_t ShowFPS;

    // Sound
    uint32_t SoundEnabled;
    int32_t SampleRate;
    int32_t SampleSize;
    uint32_t Rectangle1;
    uint32_t Rectangle2;
    uint32_t Triangle;
    uint32_t Noise;
    uint32_t DPCM;
    uint32_t External;
    int32_t BufferLength;
    int32_t FilterType;

    // Input
    NES_controller_settings controller1;
    uint32_t AltKeyScan;

    constexpr NES_settings()
        : RunInBackground(0), SpeedThrottle(1), Frameskip(-1), ForcePAL(0), Priority(0),
          SaveRamDirType(1), SaveRamOtherDir{'S', 'a', 'v', 'e'}, SaveStateDirType(1),
          SaveStateOtherDir{'S', 'a', 'v', 'e'}, BlackAndWhite(0), MoreThan8Sprites(1),
          ShowAllScanlines(1), CalculatePalette(0), Tint(134), Hue(157), FullScreen(0), gapi(1),
          ShowFPS(0), SoundEnabled(0), SampleRate(22050), SampleSize(8), Rectangle1(1),
          Rectangle2(1), Triangle(1), Noise(1), DPCM(1), External(1), BufferLength(20),
          FilterType(0), controller1(0), AltKeyScan(0) {}
};

struct QXsettings : NES_settings {
    char OpenPath[kSettingsPathLen];

    constexpr QXsettings() : NES_settings(), OpenPath{'.'} {}
};

// Constant-initialised: no static initialiser anywhere can observe it unset.
extern constinit QXsettings g_settings;
