#pragma once
// Battery RAM: the first rom_image::sram_size bytes of NES::sram, kept in a
// ".sav" file named after the ROM, and the board memory that mirrors them.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class NES;

// What a machine's owner is told when battery RAM cannot be read or written.
struct battery_report {
    std::string line;  // names the file and the reason
    // The machine's last save failed: these bytes, which the ".sav" should
    // have received, are gone with the machine unless the owner keeps them.
    // Empty for every other failure (the RAM is still in the machine).
    std::vector<uint8_t> unsaved;
    std::string game;  // the ROM's base name, to name such a copy by
};
using battery_failure_sink = std::function<void(const battery_report& report)>;

// Battery RAM with a result: false, with that line in problem, when the file
// could not be written or read. No file yet is no failure, nor is a file
// shorter than the RAM (its bytes load, zeros follow). A ".sav" that is there
// but cannot be read is never written over while the machine lives, unless a
// later load reads it. A RAM the game never wrote (all zero) makes no ".sav",
// but once this game's ".sav" exists, or was loaded, it is written whatever
// the RAM holds (a game may erase its save). Bytes of the file past the RAM
// stay as they were. NES::save_sram and NES::load_sram hand the line to the
// machine's NES::battery_failure.
bool battery_save(NES* nes, std::string* problem = nullptr);
bool battery_load(NES* nes, std::string* problem = nullptr);
// battery_save that tells NES::battery_failure of a failure; with last (the
// machine's final save) the report carries the RAM that was not saved.
bool battery_save_reported(NES* nes, bool last);

// Boards that keep battery RAM in their own memory and mirror it into
// NES::sram (MMC1's two-bank game, MMC5's WRAM) declare it in their reset:
// memory[i] belongs to NES::sram[sram_offset + i] for i below size. A state
// loaded into such memory is then written into NES::sram too, which the ".sav"
// is made from. Every NES::load_sram (so every reset, before the board's)
// forgets the declarations of that machine.
void battery_mirror_region(NES* nes, uint8_t* memory, uint32_t size, uint32_t sram_offset);
// Every declared mirror takes its bytes from NES::sram again (after a state put
// the whole battery area back).
void battery_mirrors_take_sram(NES* nes);
// The NES::sram offset that mirrors host address p for n bytes, or -1.
int64_t battery_mirror_offset(const NES* nes, const uint8_t* p, uint32_t n);

// While a hold on a machine is alive, its NES::save_sram writes nothing and its
// NES::load_sram keeps the battery RAM that is in memory instead of re-reading
// the file (a cartridge without battery still has it cleared). The reset after
// a failed state load runs under a hold.
class battery_hold {
public:
    explicit battery_hold(NES* nes);
    ~battery_hold();
    battery_hold(const battery_hold&) = delete;
    battery_hold& operator=(const battery_hold&) = delete;

private:
    NES* nes_;
};
bool battery_held(const NES* nes);
