#pragma once
// Board test kit: iNES images built inside the test with every 8 KB PRG page and
// every 1 KB CHR page tagged with its number, PRG CRC forging, an inspector that
// names what the live page pointers show, a rig that runs a board without (or
// with) the machine, a scanline driver that records IRQs, 6502 code placement,
// page-list and write-list builders, and a state round trip.
//
// Tags: PRG page p holds p & 0xFF, p >> 8, 'P' at offsets 0-2, NOPs elsewhere, and
// at offset $1FF0 an idle loop "JMP $FFF0" with all three vectors pointing at it,
// so any page mapped at $E000 can be reset into. CHR page q holds q & 0xFF, q >> 8,
// 'C' at offsets 0-2 and zeros elsewhere.
//
// A board's test is one table of kit::board_case rows (support/board_table.h):
//   KIT_BOARD_TABLE(Mapper002, cases());
// and, by hand, a rig:
//   kit::board_rig rig(kit::board_image(2, 8, 0));   // mapper, 16 KB PRG units, 8 KB CHR units
//   kit::apply(rig, {{0x8000, 3}});
//   EXPECT_EQ(rig.prg(), "P6 P7 P14 P15");  EXPECT_EQ(rig.chr(), kit::R(0));  EXPECT_EQ(rig.nt(), kit::kHorz);
// and an IRQ test: kit::drive_frames(rig.board(), 1) lists the on_scanline calls
// on which the board took an IRQ (set rig.ppu().regs[1] for rendering first).
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "core/screen_mgr.h"
#include "core/sound_mgr.h"
#include "support/capture_sound_mgr.h"
#include "support/test_screen.h"
#include "support/temp_dir.h"

class NES;
class NES_PPU;
class rom_image;
class cart_mapper;
struct snss_file;

namespace kit {

// What the inspector shows for pattern RAM and the usual name-table layouts.
inline const std::string kRamPages = "V0 V1 V2 V3 V4 V5 V6 V7";
inline const std::string kHorz = "N0 N0 N1 N1";
inline const std::string kVert = "N0 N1 N0 N1";
inline const std::string kOne0 = "N0 N0 N0 N0";
inline const std::string kOne1 = "N1 N1 N1 N1";


using bytes = std::vector<uint8_t>;

// ---- The boards of mappers/board_list.h, as tests walk them.
struct listed_board {
    uint8_t number;
    const char* class_name;
    const std::type_info* type;
    size_t size;  // of the board object: memory a board may map from itself
};
std::span<const listed_board> listed_boards();
// The entry for a number; null when it has no board.
const listed_board* listed_board_for(uint8_t number);

// Offset inside page 0 of the PRG where forge_prg_crc writes its four bytes by default.
constexpr size_t kForgeOffset = 4;

struct ines {
    int prg_16k = 2;        // header byte 4
    int chr_8k = 1;         // header byte 5 (0 = CHR RAM)
    int mapper = 0;         // low nibble to byte 6, high nibble to byte 7
    uint8_t flags6 = 0;     // bits 0-3 of byte 6: vertical, battery, trainer, four-screen
    uint8_t tail[8] = {};   // header bytes 8-15 (nonzero: byte 7 is not trusted)
    std::optional<uint32_t> prg_crc;  // forge the PRG to this CRC-32
    std::string magic = "NES";
    size_t truncate = 0;    // drop this many bytes from the end of the file
    // Contents. Given ones are padded with zeros or cut to the header's sizes (an empty
    // one gives zeros); without them the PRG and CHR are the tagged pages and a trainer
    // (flags6 bit 2) holds the bytes 0x80 | (i & 0x7F).
    std::optional<bytes> prg;
    std::optional<bytes> chr;
    std::optional<bytes> trainer;
};

// The usual board image: tagged PRG and CHR (chr_8k 0 = CHR RAM), header flags and,
// for CRC-keyed variants, the PRG forged to crc.
bytes board_image(int mapper, int prg_16k, int chr_8k, uint8_t flags6 = 0, std::optional<uint32_t> crc = {});

bytes tagged_prg(uint32_t pages_8k);
bytes tagged_chr(uint32_t pages_1k);
bytes header_of(const ines& img);
// Header + (trainer) + PRG + CHR. prg/chr, when given, stand for img's contents.
bytes build_ines(const ines& img, const bytes* prg = nullptr, const bytes* chr = nullptr);

// Standard CRC-32 of data (zlib's).
uint32_t crc32_of(const uint8_t* data, size_t size);
inline uint32_t crc32_of(const bytes& data) { return crc32_of(data.data(), data.size()); }
// Rewrites data[offset..offset+3] so that crc32_of(data) == target.
void forge_crc(bytes& data, size_t offset, uint32_t target);
// The PRG of an iNES image (after header and trainer).
bytes prg_of(const bytes& image);

struct zip_entry {
    std::string name;
    bytes data;
};
// Writes a zip archive with the entries in order (deflated unless stored).
void write_zip(const std::string& path, const std::vector<zip_entry>& entries, bool stored = false);
// The bytes of a zip archive holding the entries in order.
bytes zip_of(const std::vector<zip_entry>& entries);

// ---- Inspector. Each returns one token per page, space separated:
// PRG: "P<n>" PRG page n, "S<k>" 8 KB part k of sram, "B" board memory given as extra,
//      "D" the dummy page, "?" anything else; "!" appended when the page's tag
//      bytes disagree with its number.
// CHR: "R<n>" CHR ROM page n, "V<b>" pattern-RAM bank b, "?" anything else; "!"
//      appended when the decoded pointer or the ROM flag disagree with the raw page.
// Name tables: "N<b>" name-table RAM bank b, "R<n>" CHR ROM page n, "?" else.
std::string prg_map(const rom_image& rom, const uint8_t* sram = nullptr, const uint8_t* extra = nullptr,
                    int first_page = 4);
std::string chr_map(const NES_PPU& ppu, const rom_image& rom);
std::string nt_map(const NES_PPU& ppu, const rom_image& rom);

// Every visible page of a board as one token, the whole line split by " | " into CPU
// pages 3-7, pattern pages 0-7 and name tables: "P<n>" PRG ROM page, "S<k>" 8 KB part k
// of the battery RAM, "D" the dummy page (unmapped), "R<n>" CHR ROM page, "V<b>" pattern
// RAM bank, "N<b>" name-table RAM bank, "B<offset>" memory inside the board object
// (board_size bytes from its start). A page that does not lie wholly inside one of
// those, or whose decoded twin is not the same page of the decoded copy, is "?".
std::string visible_pages(const cart_mapper& board, const uint8_t* sram, size_t board_size);
// True when visible_pages names a page that lies outside every memory a board may map.
bool has_stray_page(const std::string& visible);

// ---- Page lists as the inspector writes them.
// "R<first> R<first+1> ..." (count tokens): CHR ROM pages in a run, one 8 KB bank by default.
std::string R(int first, int count = 8);
// "R<a> R<b> ...": CHR ROM pages as listed.
std::string R(std::initializer_list<int> pages);
// Two lists as one: "a b".
std::string cat(const std::string& a, const std::string& b);
// Token i (0-based) of an inspector string.
std::string token(const std::string& map, int i);

// ---- 6502 code in a PRG image (pages of 8 KB, addresses as the CPU sees them).
// Copies code to the 6502 address `at` inside PRG page `page`.
void put_code(bytes& prg, uint32_t page, uint16_t at, const bytes& code);
// The NMI, reset and IRQ vectors at the end of PRG page `last_page`.
void set_vectors(bytes& prg, uint32_t last_page, uint16_t nmi, uint16_t reset, uint16_t irq);
// Code joined: a then b.
bytes operator+(bytes a, const bytes& b);

// ---- Scanline driver.
struct irq_event {
    int call;  // index of the on_scanline call (0-based)
    int line;  // line number passed
    bool operator==(const irq_event& o) const { return call == o.call && line == o.line; }
};
// Runs f with the CPU's I flag clear (or set, to see an IRQ dropped) and tells whether
// the CPU took an IRQ meanwhile; puts the CPU's registers back afterwards. Needs a
// mapped stack page (the rigs provide one).
bool irq_taken_during(const std::function<void()>& f, bool i_flag_clear = true);
// Calls on_scanline for each line through irq_taken_during and lists the calls on
// which the board took an IRQ.
std::vector<irq_event> drive_lines(cart_mapper& board, const std::vector<int>& lines, bool i_flag_clear = true);
// Frames of lines 0..last_line, with on_vblank before line 241 as the frame loop calls it.
std::vector<irq_event> drive_frames(cart_mapper& board, int frames, int last_line = 261);

// ---- Bare rig: the board on its own PPU and CPU pages, no machine.
class board_rig {
public:
    // Loads the image (from a temp file), makes its board, resets. Throws "error"
    // when the image does not load or the mapper has no board.
    explicit board_rig(const bytes& image, const std::string& name = "rig.nes");
    ~board_rig();
    board_rig(const board_rig&) = delete;
    board_rig& operator=(const board_rig&) = delete;

    cart_mapper& board() { return *board_; }
    NES_PPU& ppu() { return *ppu_; }
    rom_image& rom() { return *rom_; }
    uint8_t* sram() { return sram_; }
    uint8_t* ram() { return ram_; }

    // As the machine's reset: CPU pages 0 and 3 on RAM and sram, PPU reset with the
    // header's mirroring and CHR kind, then the board's reset.
    void reset();
    // A CPU write of $4000-$FFFF as the machine decodes it ($4000-$4017 reach only the
    // board's hook: there is no APU or pad here).
    void write(uint16_t address, uint8_t value);
    uint8_t read(uint16_t address);  // through the page table / handlers
    // Runs the CPU with this rig's handlers.
    int32_t run(int32_t cycles);

    std::string prg(const uint8_t* extra = nullptr) const;   // $8000-$E000
    std::string prg6(const uint8_t* extra = nullptr) const;  // $6000-$E000
    std::string chr() const;
    std::string nt() const;

private:
    temp_dir dir_;
    std::unique_ptr<rom_image> rom_;
    std::unique_ptr<NES_PPU> ppu_;
    cart_mapper* board_ = nullptr;
    uint8_t ram_[2048] = {};
    uint8_t sram_[65536] = {};
    struct saved_cpu;
    std::unique_ptr<saved_cpu> saved_;
};

// ---- Machine rig: the board inside a real NES built from the image.
class machine_rig {
public:
    // With sound off the machine plays into the null device; with sound on into a
    // capture of one-frame blocks at 44,100 Hz, 16 bits, kept in capture().
    enum class sound { off, on };

    // Throws "error" when the machine cannot be made (bad image, no board).
    explicit machine_rig(const bytes& image, const std::string& name = "rig.nes");
    machine_rig(const bytes& image, sound with, const std::string& name = "rig.nes");
    ~machine_rig();
    machine_rig(const machine_rig&) = delete;
    machine_rig& operator=(const machine_rig&) = delete;

    NES& nes() { return *nes_; }
    cart_mapper& board();
    const test_screen& screen() const { return screen_; }  // the last frame drawn
    const std::string& folder() const { return dir_.path(); }
    // Everything the machine played, with sound on; null with sound off.
    capture_sound_mgr* capture() { return capture_.get(); }
    void write(uint16_t address, uint8_t value);  // NES::write_memory

    std::string prg(const uint8_t* extra = nullptr) const;
    std::string prg6(const uint8_t* extra = nullptr) const;
    std::string chr() const;
    std::string nt() const;

private:
    temp_dir dir_;
    test_screen screen_;
    null_sound_mgr sound_;
    std::unique_ptr<capture_sound_mgr> capture_;
    std::unique_ptr<NES> nes_;
};

// Applies (address, value) writes in order.
using write_list = std::vector<std::pair<uint16_t, uint8_t>>;
void apply(board_rig& rig, const write_list& writes);
void apply(machine_rig& rig, const write_list& writes);
// Write lists one after the other.
write_list join(std::initializer_list<write_list> parts);

// MMC3 register writes, for the MMC3 family and its relatives.
namespace mmc3 {
// Bank select then bank data: register r (0-7) with value v; select_high carries the
// mode bits 6 and 7 of the select byte.
write_list bank(int r, uint8_t v, uint8_t select_high = 0);
// A raw command byte at $8000 then its data at $8001, for boards whose commands are not 0-7.
write_list cmd(uint8_t command, uint8_t data);
// The scanline counter's latch and reload ($C000, $C001) set to n, then its IRQ enabled ($E001).
write_list load_and_enable(uint8_t n);
}  // namespace mmc3

// The board itself, as its class.
template <class T, class Rig>
T& board_as(Rig& rig) {
    return dynamic_cast<T&>(rig.board());
}

// The 128 bytes a board keeps in a save state.
std::array<uint8_t, 128> board_bytes(const cart_mapper& board);

// What a machine shows after writes when it opens image as a plain ".nes" file, and
// when it opens the same image zipped behind an entry that is no image (one machine at
// a time): its board's class, then its PRG, CHR and name-table maps, " | " between.
struct plain_and_zipped {
    std::string plain;
    std::string zipped;
};
plain_and_zipped open_plain_and_zipped(const bytes& image, const write_list& writes);

// Saves a state of the machine into the rig's folder, resets the machine, runs
// after_reset (to look at the reset machine) and loads the state back. False when the
// save or the load fails.
bool save_reset_load(machine_rig& rig, const std::function<void()>& after_reset = {});

// Rewrites the state file at path, its blocks in their order, after edit changed the
// images (and extension bytes) it read. False when the file cannot be read or
// written again.
bool edit_state(const std::string& path, const std::function<void(snss_file*)>& edit);
// The same with only its 128 board bytes (of the MPRD block) edited.
bool edit_state_board_bytes(const std::string& path, const std::function<void(uint8_t*)>& edit);
// Rewrites the state file at path without the bytes this program keeps past the
// blocks' standard data, as states were written before they held the whole machine.
bool strip_state_extensions(const std::string& path);
// Rewrites the state file at path as the program wrote it before boards kept their whole
// field list: board's bytes past its older layout set to fill, the mark of the whole
// list cleared, and no extension bytes (which came later still).
bool make_state_older(const std::string& path, cart_mapper& board, uint8_t fill = 0);

}  // namespace kit
