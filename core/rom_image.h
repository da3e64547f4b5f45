#pragma once
// A loaded cartridge: iNES header, PRG, CHR (raw and decoded), trainer and names.
#include <cstddef>
#include <cstdint>
#include <string>

class rom_image {
public:
    // Loads a plain iNES file, or the first ".nes" entry of a ".zip" archive.
    // Throws "error" on any failure and then holds nothing; failure, when given,
    // then says why in a few words ("not an iNES image", "is a directory").
    explicit rom_image(const char* path, std::string* failure = nullptr);
    ~rom_image();
    rom_image(const rom_image&) = delete;
    rom_image& operator=(const rom_image&) = delete;

    // Fills base_name, file_name and directory (buffers already allocated).
    void split_path(const char* path);

    uint32_t prg_size() const { return header[4] * 16384u; }
    uint32_t chr_size() const { return header[5] * 8192u; }

    uint8_t header[16] = {};       // as read, then corrected by the per-CRC fixes
    uint8_t mapper_number = 0;
    uint32_t sram_size = 0;        // bytes of NES::sram kept in the .sav file
    uint32_t crc = 0;              // CRC-32 of the PRG as read, before any fix
    uint8_t* trainer = nullptr;    // 512 bytes, or null
    uint8_t* prg = nullptr;        // header[4] x 16 KB
    uint8_t* chr = nullptr;        // header[5] x 8 KB (empty, not null, when 0)
    uint8_t* chr_decoded = nullptr;// chr in the decoded tile form, same layout
    char* base_name = nullptr;     // file name without its last extension; names the saves
    char* file_name = nullptr;     // file name with extension
    char* directory = nullptr;     // path up to and including the last separator

    // Largest entry an archive may hold: header, trainer, 255 x 16 KB PRG, 255 x 8 KB CHR.
    static constexpr uint32_t max_image_bytes = 16 + 512 + 255u * 16384u + 255u * 8192u;

private:
    void load_plain(const char* path);
    void load_zip(const char* path);
    uint32_t body_size() const;  // trainer + PRG + CHR bytes the header asks for
    void allocate_buffers();
    void finish();
    void release();
};

// Per-CRC header corrections, mapper-number and SRAM-size rules (exposed for tests).
void rom_apply_fixes(rom_image& rom);
