// Fuzzes the ROM loader: the input is tried as a plain image, as an archive, and
// as the ".nes" entry of a well-formed archive. A loaded image also gets its board
// made, reset and poked with a few writes taken from the input.
#include <stdlib.h>
#include <unistd.h>
#include <zip.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/board_factory.h"
#include "core/cart_mapper.h"
#include "core/cpu_context.h"
#include "core/nes_ppu.h"
#include "core/rom_image.h"
#include "support/temp_dir.h"

namespace {

// In the temporary folder (TMPDIR when set), and gone with its files when the
// fuzzer exits.
const std::string& work_dir() {
    static const kit::temp_dir dir("lumivex-fuzz-rom");
    return dir.path();
}

// Each file is made anew: truncating and rewriting one makes the file system
// flush it on every close, which slows the fuzzer a hundredfold.
void write_file(const std::string& path, const uint8_t* data, size_t size) {
    unlink(path.c_str());
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) abort();
    if (size) fwrite(data, 1, size, f);
    fclose(f);
}

void write_wrapped_zip(const std::string& path, const uint8_t* data, size_t size) {
    unlink(path.c_str());
    zipFile z = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    if (!z) abort();
    zip_fileinfo info{};
    zipOpenNewFileInZip(z, "readme.txt", &info, nullptr, 0, nullptr, 0, nullptr, 0, 0);
    zipCloseFileInZip(z);
    zipOpenNewFileInZip(z, "game.NES", &info, nullptr, 0, nullptr, 0, nullptr, 0, 0);
    if (size) zipWriteInFileInZip(z, data, static_cast<unsigned>(size));
    zipCloseFileInZip(z);
    zipClose(z, nullptr);
}

uint8_t g_ram[2048];
uint8_t g_sram[8192];
NES_PPU g_ppu;

void exercise_board(rom_image& rom, const uint8_t* data, size_t size) {
    cart_mapper* board = create_cart_mapper(nullptr, &rom, &g_ppu);
    if (!board) return;
    cpu_context ctx{};
    ctx.page[0] = g_ram;
    ctx.page[3] = g_sram;
    cpu_set_context(&ctx);
    g_ppu.nes = nullptr;
    g_ppu.reset();
    board->reset();
    for (size_t i = 0; i + 2 < size && i < 96; i += 3) {
        const uint16_t address = static_cast<uint16_t>(0x6000 + (((data[i] << 8) | data[i + 1]) % 0xA000));
        if (address < 0x8000)
            board->write_6000_7fff(address, data[i + 2]);
        else
            board->write_8000_ffff(address, data[i + 2]);
    }
    board->on_scanline(0);
    board->reset();
    delete board;
    cpu_context clean{};
    cpu_set_context(&clean);
}

void try_load(const std::string& path, const uint8_t* data, size_t size) {
    try {
        rom_image rom(path.c_str());
        // The loader's invariants: buffers sized by the header, CRC over the PRG.
        if (!rom.prg || !rom.chr || !rom.chr_decoded || !rom.base_name) abort();
        if ((rom.header[6] & 0x04) != 0 && !rom.trainer) abort();
        exercise_board(rom, data, size);
    } catch (const char*) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& dir = work_dir();
    const std::string plain = dir + "/in.nes";
    const std::string zip = dir + "/in.zip";
    const std::string wrapped = dir + "/wrapped.zip";
    write_file(plain, data, size);
    try_load(plain, data, size);
    write_file(zip, data, size);
    try_load(zip, data, size);
    write_wrapped_zip(wrapped, data, size);
    try_load(wrapped, data, size);
    return 0;
}
