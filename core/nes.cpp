// The console machine: construction, teardown and the CPU address decoding.
#include "core/nes.h"

#include <cstring>
#include <utility>

#include "core/apu_bridge.h"
#include "core/apu_core.h"
#include "core/board_factory.h"
#include "core/cart_mapper.h"
#include "core/controller.h"
#include "core/cpu_6502.h"
#include "core/cpu_context.h"
#include "core/nes_ppu.h"
#include "core/rom_image.h"
#include "core/save_state.h"
#include "core/screen_mgr.h"
#include "core/sound_mgr.h"

uint8_t cpu_read_handler(uint32_t address) {
    return g_cpu_6502->nes->read_memory(static_cast<uint16_t>(address));
}

void cpu_write_handler(uint32_t address, uint8_t value) {
    g_cpu_6502->nes->write_memory(static_cast<uint16_t>(address), value);
}

// What read_memory below would give without doing anything: RAM through its
// mirrors, and $2002 while neither its vertical-blank bit nor the write
// toggle is set (the only things its read clears). Keep it in step with
// read_memory.
int cpu_quiet_read(uint32_t address, uint8_t* value) {
    if (!g_cpu_6502 || !g_cpu_6502->nes || g_cpu_context.read_handlers != g_cpu_read_handlers) return -1;
    NES& nes = *g_cpu_6502->nes;
    address &= 0xFFFF;
    if (address < 0x2000) {
        *value = nes.ram[address & 0x7FF];
        return 1;
    }
    if (address < 0x4000 && (address & 7) == 2 && nes.ppu) {
        const NES_PPU& p = *nes.ppu;
        if ((p.regs[2] & 0x80) || p.write_toggle) return 0;
        *value = p.regs[2];
        return 1;
    }
    return -1;
}

const cpu_mem_handler g_cpu_read_handlers[2] = {
    {0x0800, 0xFFFF, cpu_read_handler},
    {kCpuHandlerEnd, kCpuHandlerEnd, nullptr},
};

const cpu_mem_handler g_cpu_write_handlers[2] = {
    {0x0800, 0xFFFF, cpu_write_handler},
    {kCpuHandlerEnd, kCpuHandlerEnd, nullptr},
};

namespace {

double machine_frame_rate(NES* nes) { return nes->get_frame_rate(); }

}  // namespace

NES::NES(const char* rom_path, NES_screen_mgr* screen_mgr, sound_mgr* sound_out,
         battery_failure_sink on_battery_failure)
    : screen(screen_mgr), sound(sound_out), battery_failure(std::move(on_battery_failure)) {
    freeze_count = 0;
    if (screen) screen->set_NES(this);
    try {
        cpu = new cpu_6502(this);
        g_cpu_quiet_read = cpu_quiet_read;
        clear_cpu_pages();
        ppu = new NES_PPU();
        ppu->nes = this;
        apu = new apu_bridge(this, &sound, machine_frame_rate);
        load_rom(rom_path);
        calculate_palette();
        if (screen) screen->update_palette();
    } catch (...) {
        destroy_parts();
        throw "error";
    }
    pad1 = nullptr;
    pad2 = nullptr;
}

NES::~NES() {
    try {
        // The last save: what fails here is reported with the RAM itself.
        if (rom) battery_save_reported(this, true);
    } catch (...) {
        // Battery RAM failures never stop the teardown.
    }
    destroy_parts();
}

void NES::destroy_parts() {
    // The board reads the ROM image, so it goes first.
    delete mapper;
    mapper = nullptr;
    delete rom;
    rom = nullptr;
    if (cpu) {
        // Our wrapper means the CPU context is ours too: leave no page
        // pointing into memory that is about to be freed.
        clear_cpu_pages();
        if (g_cpu_6502 == cpu) {
            g_cpu_6502 = nullptr;
            g_cpu_quiet_read = nullptr;
        }
        delete cpu;
        cpu = nullptr;
    }
    delete ppu;
    ppu = nullptr;
    delete apu;  // frees the core and clears g_apu_core
    apu = nullptr;
}

void NES::clear_cpu_pages() {
    cpu_context ctx;
    cpu_get_context(&ctx);
    for (auto& p : ctx.page) p = nullptr;
    cpu_set_context(&ctx);
}

void NES::load_rom(const char* path) {
    rom = new rom_image(path);
    mapper = create_cart_mapper(this, rom);
    if (!mapper) {
        delete rom;
        rom = nullptr;
        throw "error";
    }
    load_sram();
    // The first reset would write back what was just read and read it again;
    // held, it keeps the RAM as loaded (and a failure is reported once).
    battery_hold hold(this);
    reset();
}

std::string NES::rom_refusal(const char* path) {
    std::string why;
    try {
        rom_image probe(path, &why);
        if (!cart_mapper_supported(probe.mapper_number))
            return "mapper " + std::to_string(probe.mapper_number) + " not supported";
    } catch (...) {
        return why.empty() ? "cannot be loaded" : why;
    }
    return "";
}

const char* NES::get_rom_name() { return rom->base_name; }
const char* NES::get_rom_filename() { return rom->file_name; }
const char* NES::get_rom_directory() { return rom->directory; }
rom_image* NES::get_rom_image() { return rom; }

int NES::load_state(const char* path) { return state_load_file(path, this); }
int NES::load_state(const char* path, std::string* why) { return state_load_file(path, this, why); }
int NES::save_state(const char* path) { return state_save_file(path, this); }

double NES::get_frame_rate() { return pal ? 50000.0 / 1001.0 : 60000.0 / 1001.0; }

void NES::set_controller1(controller* c) { pad1 = c; }
void NES::set_controller2(controller* c) { pad2 = c; }

void NES::on_freeze() {
    if (sound) sound->reset();
}

void NES::on_thaw() {
    if (sound && apu) apu->last_position = sound->get_position();
}

uint8_t NES::read_memory(uint16_t address) {
    if (address < 0x2000) return ram[address & 0x7FF];
    if (address < 0x4000) return ppu->read_register(address & 0xE007);
    if (address < 0x4018) return read_io_regs(address);
    if (address < 0x6000) return mapper->read_4018_5fff(address);
    mapper->read_6000_7fff_hook(address);
    return g_cpu_context.page[address >> 13][address & 0x1FFF];
}

void NES::write_memory(uint16_t address, uint8_t value) {
    if (address < 0x2000) {
        ram[address & 0x7FF] = value;
    } else if (address < 0x4000) {
        ppu->write_register(address & 0xE007, value);
    } else if (address < 0x4018) {
        write_io_regs(address, value);
        mapper->write_4000_4017_hook(address, value);
    } else if (address < 0x6000) {
        mapper->write_4018_5fff(address, value);
    } else if (address < 0x8000) {
        // Work RAM takes every write, whatever page 3 maps.
        sram[address - 0x6000] = value;
        mapper->write_6000_7fff(address, value);
    } else {
        mapper->write_8000_ffff(address, value);
    }
}

uint8_t NES::read_pad(uint8_t& shift, bool connected) {
    // A standard pad shifts in ones, so it reads 1 once its eight buttons are
    // out; nothing drives bits 1-7, which keep the $40 of the address bus.
    const uint8_t bit = shift & 1;
    shift = static_cast<uint8_t>((shift >> 1) | (connected ? 0x80 : 0));
    return static_cast<uint8_t>(0x40 | bit);
}

uint8_t NES::read_io_regs(uint16_t address) {
    switch (address) {
    case 0x4014:
        return ppu->dma_page;
    case 0x4015: {
        const bool frame_irq_on = (last_4017 & 0xC0) == 0;
        uint8_t v = apu->core ? apu_read_status(0x4015) : 0;
        if (frame_irq_on) v |= 0x40;
        return v;
    }
    case 0x4016:
        return read_pad(pad1_shift, pad1 != nullptr);
    case 0x4017:
        return read_pad(pad2_shift, pad2 != nullptr);
    default:
        if (address < 0x4000 || address > 0x4013) return 0;
        return apu->core ? apu_read_status(address) : 0;
    }
}

namespace {

// The byte a pad shows at the strobe: opposing directions cancel out.
uint8_t latch_buttons(const controller& c) {
    uint8_t b = c.buttons;
    if ((b & (NES_UP | NES_DOWN)) == (NES_UP | NES_DOWN)) b &= static_cast<uint8_t>(~(NES_UP | NES_DOWN));
    if ((b & (NES_LEFT | NES_RIGHT)) == (NES_LEFT | NES_RIGHT)) b &= static_cast<uint8_t>(~(NES_LEFT | NES_RIGHT));
    return b;
}

}  // namespace

void NES::write_io_regs(uint16_t address, uint8_t value) {
    switch (address) {
    case 0x4014: {
        ppu->dma_page = value;
        const uint8_t* page = g_cpu_context.page[value >> 5];
        if (!page) page = g_cpu_dummy_page;
        const uint8_t* src = value < 0x20 ? ram + ((value * 256) & 0x7FF) : page + (value & 0x1F) * 256;
        std::memcpy(ppu->sprite_ram, src, 256);
        ppu->sprite_ram_changed();
        g_cpu_context.stall_cycles += 512;
        return;
    }
    case 0x4016:
        if (value & 1) {
            strobe = 1;
        } else if (strobe) {
            strobe = 0;
            if (pad1) pad1_shift = latch_buttons(*pad1);
            if (pad2) pad2_shift = latch_buttons(*pad2);
        }
        return;
    case 0x4017:
        last_4017 = value;
        // Inhibiting the frame interrupt also drops one already pending.
        if ((value & 0x40) && g_cpu_context.irq_pending && (pending_irq_sources & kIrqFrame)) {
            pending_irq_sources &= static_cast<uint8_t>(~kIrqFrame);
            if (!pending_irq_sources) g_cpu_context.irq_pending = 0;
        }
        if (apu->core) {
            apu->reg_shadow[23] = value;
            apu_queue_write(0x4017, value);
        }
        return;
    default:
        if (address < 0x4000 || address > 0x4015) return;  // only $4000-$4017 are registers here
        if (apu->core) {
            const int index = address - 0x4000;
            apu->reg_shadow[index] = value;
            apu_queue_write(address, value);
            apu_sync_write(address, value, index);
        }
        return;
    }
}
