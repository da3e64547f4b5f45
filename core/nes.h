#pragma once
// The console machine: owns the CPU wrapper, PPU, APU bridge, ROM image and
// board, and decodes every CPU access that does not go straight to a page.
#include <cstdint>
#include <string>
#include <vector>

#include "core/battery_ram.h"
#include "core/cpu_context.h"
#include "core/emulator.h"

class NES_screen_mgr;
class sound_mgr;
class controller;
class cpu_6502;
class NES_PPU;
class apu_bridge;
class rom_image;
class cart_mapper;

// The CPU's handlers for $0800-$FFFF: they reach the one machine through
// g_cpu_6502 and forward to NES::read_memory / NES::write_memory.
uint8_t cpu_read_handler(uint32_t address);
void cpu_write_handler(uint32_t address, uint8_t value);
extern const cpu_mem_handler g_cpu_read_handlers[2];
extern const cpu_mem_handler g_cpu_write_handlers[2];
// The machine's g_cpu_quiet_read (installed while it owns the CPU).
int cpu_quiet_read(uint32_t address, uint8_t* value);

class NES : public emulator {
public:
    // Throws "error" when anything fails; nothing made so far stays allocated.
    // on_battery_failure is told of every battery-RAM file that cannot be read
    // or written, from the first load to the save at destruction.
    NES(const char* rom_path, NES_screen_mgr* screen, sound_mgr* sound,
        battery_failure_sink on_battery_failure = nullptr);
    ~NES() override;

    NES(const NES&) = delete;
    NES& operator=(const NES&) = delete;

    const char* get_rom_name() override;
    const char* get_rom_filename() override;
    const char* get_rom_directory() override;
    rom_image* get_rom_image() override;
    int load_state(const char* path) override;
    // The same, with why a file that could be opened was refused.
    int load_state(const char* path, std::string* why);
    int save_state(const char* path) override;
    uint8_t emulate_frame(uint8_t draw) override;  // core/frame_loop.cpp
    double get_frame_rate() override;
    void reset() override;  // core/nes_reset.cpp
    void set_controller1(controller* c) override;
    void set_controller2(controller* c) override;
    void on_freeze() override;
    void on_thaw() override;

    // Image, board, battery RAM, first reset.
    void load_rom(const char* path);
    // Why load_rom would refuse path, in a few words ("not an iNES image",
    // "mapper 254 not supported"); empty when the image loads and has a board.
    static std::string rom_refusal(const char* path);

    // CPU handlers for $0800-$FFFF (reads of $8000-$FFFF never arrive here).
    uint8_t read_memory(uint16_t address);
    void write_memory(uint16_t address, uint8_t value);
    // $4000-$4017.
    uint8_t read_io_regs(uint16_t address);
    // One serial read of a pad's shift register ($4016 / $4017).
    static uint8_t read_pad(uint8_t& shift, bool connected);
    void write_io_regs(uint16_t address, uint8_t value);

    void calculate_palette();  // core/palette.cpp
    void save_sram();          // core/battery_ram.cpp
    void load_sram();          // core/battery_ram.cpp

    // Frame loop helpers (core/frame_loop.cpp).
    // Runs the CPU until executed_cycles reaches the truncated ideal count.
    void run_cpu_to_ideal();
    // The machine's own IRQ sources (frame counter, DMC): taken now when the
    // I flag allows, else left pending for the CPU; nothing while jammed.
    static constexpr uint8_t kIrqFrame = 0x01;
    static constexpr uint8_t kIrqDmc = 0x02;
    void raise_pending_irq(uint8_t source);

    // Members in this order; every one starts at zero when the machine is made.
    uint8_t last_4017 = 0;          // 0xFF after reset; bits 6-7 gate the frame IRQ
    float cycles_per_line = 0.0f;   // 113.66667 unless the timing table says otherwise
    uint8_t palette[64][3] = {};    // R, G, B of the 64 NES colours
    NES_screen_mgr* screen = nullptr;  // not owned
    sound_mgr* sound = nullptr;        // not owned; the bridge replaces it
    cpu_6502* cpu = nullptr;
    NES_PPU* ppu = nullptr;
    apu_bridge* apu = nullptr;
    rom_image* rom = nullptr;
    cart_mapper* mapper = nullptr;
    uint8_t pal = 0;           // 1: 312 lines, 50000/1001 frames per second
    uint8_t exact_render = 0;  // 1: scanline-exact renderer, 0: batched
    float ideal_cycles = 0.0f;
    int32_t executed_cycles = 0;
    uint8_t ram[2048] = {};
    controller* pad1 = nullptr;  // not owned
    controller* pad2 = nullptr;  // not owned
    uint8_t strobe = 0;
    uint8_t pad1_shift = 0;
    uint8_t pad2_shift = 0;
    uint8_t sram[65536] = {};  // battery/work RAM; page 3 maps its first 8 KB after reset
    // Which sources (kIrqFrame, kIrqDmc) stand behind cpu_context::irq_pending;
    // meaningless once the CPU has taken the interrupt (irq_pending 0).
    uint8_t pending_irq_sources = 0;
    // Board memory that mirrors part of sram, as the board's reset declared it
    // (battery_mirror_region); forgotten at every load_sram.
    struct battery_mirror {
        uint8_t* begin;
        uint32_t size;
        uint32_t sram_offset;
    };
    std::vector<battery_mirror> battery_mirrors;
    // Live battery_hold objects on this machine.
    int battery_hold_depth = 0;
    // Why the ".sav" could not be read at the last load, which keeps it from
    // being written over; empty when it was read or not there.
    std::string battery_unreadable;
    // A ".sav" of this game was there at the last load, or has been written since.
    bool battery_file_seen = false;
    battery_failure_sink battery_failure;

private:
    // Tears down whatever exists, board before image; safe on a half-built machine.
    void destroy_parts();
    // Every CPU page unmapped (reads as zeros): the state of the context when
    // the machine takes the CPU and when it lets it go.
    static void clear_cpu_pages();
};
