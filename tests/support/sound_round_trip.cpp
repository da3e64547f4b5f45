/*
 * Plays a byte script on one machine and saves a state partway through. That machine then finishes
 * the script, recording what each op showed and the sound captured after the save. A second
 * machine loads the state and must reproduce every recorded line and the same sound bytes. A third
 * machine, built without sound, only has to load the state and run one frame. Each machine is
 * built right after apu_reset_shared_state, and each stage has its own try, so a throw while
 * building one becomes a message.
 */
#include "support/sound_round_trip.h"

#include <algorithm>

#include "core/apu_core.h"
#include "core/nes.h"
#include "core/save_state.h"
#include "support/board_kit.h"
#include "support/capture_sound_mgr.h"
#include "support/machine_look.h"
#include "support/temp_dir.h"

namespace kit {

namespace {

struct op {
    uint8_t kind, a, b, v;
};

std::vector<op> ops_of(std::span<const uint8_t> script) {
    std::vector<op> out;
    // Byte 0 is the save point, so ops start at byte 1, and a partial op at the end is dropped.
    // For example, 10 bytes give ops from bytes 1-4 and 5-8, and byte 9 is ignored.
    for (size_t i = 1; i + 4 <= script.size() && out.size() < kRoundTripOps; i += 4)
        out.push_back({script[i], script[i + 1], script[i + 2], script[i + 3]});
    return out;
}

uint16_t sound_register(const op& o) {
    // a % 24 reaches each address from $4000 to $4017.
    const uint16_t address = static_cast<uint16_t>(0x4000 + o.a % 24);
    if (address == 0x4014) return 0x4015;  // sprite DMA, not sound
    if (address == 0x4016) return 0x4017;  // the pads
    return address;
}

// A board's sound port, or an address in the ranges decoders look at: anywhere in
// $4018-$FFFF, $8000-$FFFF with few low bits, $6000-$7FFF, $4018-$5FFF.
uint16_t board_register(const op& o, const std::vector<uint16_t>& ports) {
    // A board with ports gets one of them when b is even; otherwise the top two bits of b pick a
    // range. For example, a = $34 and b = $45 give x = $4534, case 1, and $8000 | $4004 = $C004.
    if (!ports.empty() && (o.b & 1) == 0) return ports[o.a % ports.size()];
    const uint32_t x = o.a | uint32_t{o.b} << 8;
    switch (o.b >> 6) {
    case 0: return static_cast<uint16_t>(0x4018 + x % (0x10000 - 0x4018));
    case 1: return static_cast<uint16_t>(0x8000 | (x & 0xF00F));
    case 2: return static_cast<uint16_t>(0x6000 | (x & 0x1F0F));
    default: return static_cast<uint16_t>(0x4018 | (x & 0x1F0F));
    }
}

// One machine following the script; after a frame it shows the whole machine.
struct player {
    machine_rig& rig;
    const std::vector<uint16_t>& ports;
    size_t board_size;
    int frames = 0;

    bool frame() {
        // Once kRoundTripFrames frames have run, frame ops do nothing and show "". Because frames
        // carries over from the save, both machines reach the cap at the same op.
        if (frames >= kRoundTripFrames) return false;
        rig.nes().emulate_frame(1);
        ++frames;
        return true;
    }
    std::string look() { return machine_look(rig.nes(), board_size); }

    // What the op showed: the machine after a frame, a read's value, else nothing.
    std::string play(const op& o) {
        switch (o.kind % 8) {
        case 0:
        case 1:
        case 2: rig.write(sound_register(o), o.v); return "";
        case 3: rig.write(board_register(o, ports), o.v); return "";
        case 4: {
            bool ran = false;
            // frame() comes first so it runs on every pass; the other order would stop after the
            // first frame that ran. For example, v = 6 runs 3 frames.
            for (int i = 0; i <= o.v % 4; ++i) ran = frame() || ran;
            return ran ? look() : "";
        }
        case 5: {
            // As an interrupt handler re-arms its sample, now and then a one-byte one.
            const bool ran = frame();
            if (o.b & 4) rig.write(0x4013, 0);
            rig.write(0x4015, static_cast<uint8_t>(o.v | 0x10));
            return ran ? look() : "";
        }
        case 6: {
            const uint16_t address =
                (o.b & 1) ? static_cast<uint16_t>(0x4018 + (o.a | uint32_t{o.b} << 8) % (0x8000 - 0x4018)) : 0x4015;
            return "read " + std::to_string(rig.nes().read_memory(address));
        }
        default: return frame() ? look() : "";
        }
    }
};

size_t board_size_of(int mapper) {
    const listed_board* b = listed_board_for(static_cast<uint8_t>(mapper));
    // An unlisted mapper gives 0, which machine_look treats as an unknown board size.
    return b ? b->size : 0;
}

}  // namespace

const std::vector<uint16_t>& sound_ports(int mapper) {
    // The lists are static, so the returned reference outlives the call. Mappers not named below
    // get the empty list, and board_register then always makes an address.
    static const std::vector<uint16_t> none;
    static const std::vector<uint16_t> mmc5 = {0x5000, 0x5001, 0x5002, 0x5003, 0x5004, 0x5005,
                                               0x5006, 0x5007, 0x5010, 0x5011, 0x5015};
    static const std::vector<uint16_t> n163 = {0x4800, 0xF800};
    static const std::vector<uint16_t> vrc6 = {0x9000, 0x9001, 0x9002, 0x9003, 0xA000,
                                               0xA001, 0xA002, 0xB000, 0xB001, 0xB002};
    static const std::vector<uint16_t> s5b = {0xC000, 0xE000};
    static const std::vector<uint16_t> vrc7 = {0x9010, 0x9030};
    switch (mapper) {
    case 5: return mmc5;
    case 19: return n163;
    case 24:
    case 26: return vrc6;
    case 69: return s5b;
    case 85: return vrc7;
    default: return none;
    }
}

std::string sound_round_trip(const std::vector<uint8_t>& image, std::span<const uint8_t> script, int mapper) {
    const std::vector<op> ops = ops_of(script);
    // The save point falls between 0 (before any op) and ops.size() (after all of them). For
    // example, 3 ops and byte 0 = 9 give 9 % 4 = 1, a save after the first op. An empty script
    // saves at 0 with no ops.
    const size_t save_at = script.empty() ? 0 : script[0] % (ops.size() + 1);
    const std::vector<uint16_t>& ports = sound_ports(mapper);
    const size_t board_size = board_size_of(mapper);
    temp_dir dir("lumivex-round-trip");
    const std::string state = dir.file("state.ss0");
    const std::string where = "the state saved after op " + std::to_string(save_at);

    std::vector<std::string> went_on;
    std::vector<uint8_t> sound_after;
    int frames_at_save = 0;
    try {
        // Each machine starts in the sound's program-wide state of a fresh program.
        apu_reset_shared_state();
        machine_rig a(image, machine_rig::sound::on);
        player p{a, ports, board_size};
        for (size_t i = 0; i < save_at; ++i) p.play(ops[i]);
        if (state_save_file(state.c_str(), &a.nes()) != 1) return where + " could not be written";
        frames_at_save = p.frames;
        // Only sound made after the save is kept, because the loading machine's capture starts
        // empty and is compared whole.
        const size_t from = a.capture()->bytes.size();
        for (size_t i = save_at; i < ops.size(); ++i) went_on.push_back(p.play(ops[i]));
        // went_on holds one entry per remaining op plus this final look, so it is indexed by i -
        // save_at for i up to ops.size().
        went_on.push_back(p.look());
        sound_after.assign(a.capture()->bytes.begin() + static_cast<long>(from), a.capture()->bytes.end());
    } catch (...) {
        return "the machine could not be made";
    }

    try {
        apu_reset_shared_state();
        machine_rig b(image, machine_rig::sound::on);
        std::string why;
        if (state_load_file(state.c_str(), &b.nes(), &why) != 1) return where + " does not load: " + why;
        // Starting at frames_at_save keeps the frame cap in step with the machine that saved.
        player p{b, ports, board_size, frames_at_save};
        for (size_t i = save_at; i <= ops.size(); ++i) {
            const std::string seen = i < ops.size() ? p.play(ops[i]) : p.look();
            const std::string& want = went_on[i - save_at];
            if (seen != want) {
                return where + ": after op " + std::to_string(i) + " the loaded machine shows\n  " + seen +
                       "\nwhere the machine that saved it showed\n  " + want;
            }
        }
        const std::vector<uint8_t>& sound = b.capture()->bytes;
        if (sound != sound_after) {
            // mismatch is given both ends, so sounds of different lengths part at the first
            // differing byte or at the end of the shorter one.
            const auto parted = std::mismatch(sound.begin(), sound.end(), sound_after.begin(), sound_after.end());
            return where + ": the sound after the load parts at byte " +
                   std::to_string(parted.first - sound.begin()) + " of " + std::to_string(sound_after.size());
        }
    } catch (...) {
        return "the machine could not be made";
    }

    try {
        apu_reset_shared_state();
        machine_rig c(image);
        std::string why;
        if (state_load_file(state.c_str(), &c.nes(), &why) != 1) return where + " does not load with sound off: " + why;
        // Nothing is compared here: the state only has to load and run a frame without throwing.
        c.nes().emulate_frame(1);
    } catch (...) {
        return "the machine could not be made";
    }
    return "";
}

}  // namespace kit
