// Measures how many emulated CPU cycles per second the interpreter runs on a
// game-like program: table copies, object updates with ADC/CMP and branches,
// (zp),Y loops, a subroutine, shifts on zero page, writes to a PPU-like port
// and reads of a controller port through the handlers, and an NMI handler
// every frame. Runs in scanline slices like the frame loop.
//
//   cpu_bench [seconds]     (default 3)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/cpu_context.h"

namespace {

// A tiny assembler: opcodes are written as bytes, labels fixed up at the end.
struct assembler {
    uint16_t org;
    std::vector<uint8_t> out;
    std::map<std::string, uint16_t> labels;
    struct fixup {
        size_t at;
        std::string label;
        bool relative;
    };
    std::vector<fixup> fixups;

    explicit assembler(uint16_t o) : org(o) {}
    uint16_t here() const { return static_cast<uint16_t>(org + out.size()); }
    assembler& op(uint8_t b) { out.push_back(b); return *this; }
    assembler& op(uint8_t b, uint8_t v) { out.push_back(b); out.push_back(v); return *this; }
    assembler& op16(uint8_t b, uint16_t v) {
        out.push_back(b);
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
        return *this;
    }
    assembler& to(uint8_t b, const std::string& l) {  // absolute operand = label
        out.push_back(b);
        fixups.push_back({out.size(), l, false});
        out.push_back(0);
        out.push_back(0);
        return *this;
    }
    assembler& br(uint8_t b, const std::string& l) {
        out.push_back(b);
        fixups.push_back({out.size(), l, true});
        out.push_back(0);
        return *this;
    }
    assembler& label(const std::string& l) { labels[l] = here(); return *this; }
    void finish() {
        for (const fixup& f : fixups) {
            const auto it = labels.find(f.label);
            if (it == labels.end()) { std::fprintf(stderr, "undefined label %s\n", f.label.c_str()); std::exit(2); }
            if (f.relative) {
                const int d = it->second - (org + static_cast<int>(f.at) + 1);
                if (d < -128 || d > 127) { std::fprintf(stderr, "branch out of range: %s\n", f.label.c_str()); std::exit(2); }
                out[f.at] = static_cast<uint8_t>(d);
            } else {
                out[f.at] = static_cast<uint8_t>(it->second);
                out[f.at + 1] = static_cast<uint8_t>(it->second >> 8);
            }
        }
    }
};

uint8_t g_ram[0x800];
uint8_t g_prg[4][0x2000];
uint8_t g_sram[0x2000];
volatile uint8_t g_port_sink;
uint64_t g_port_reads;
uint64_t g_port_writes;

uint8_t bench_read(uint32_t address) {
    ++g_port_reads;
    if (address >= 0x6000) return g_sram[address & 0x1FFF];
    if (address < 0x2000) return g_ram[address & 0x7FF];
    return static_cast<uint8_t>(g_port_reads);  // a controller-like port
}

void bench_write(uint32_t address, uint8_t value) {
    ++g_port_writes;
    if (address >= 0x6000 && address < 0x8000) g_sram[address & 0x1FFF] = value;
    else if (address < 0x2000) g_ram[address & 0x7FF] = value;
    else g_port_sink = value;
}

const cpu_mem_handler kReads[] = {{0x0800, 0xFFFF, bench_read}, {kCpuHandlerEnd, kCpuHandlerEnd, nullptr}};
const cpu_mem_handler kWrites[] = {{0x0800, 0xFFFF, bench_write}, {kCpuHandlerEnd, kCpuHandlerEnd, nullptr}};

std::vector<uint8_t> build_program(uint16_t* nmi, uint16_t* reset) {
    assembler a(0xC000);
    // Data table first: 256 bytes.
    a.label("table");
    for (int i = 0; i < 256; ++i) a.op(static_cast<uint8_t>(i * 7 + 3));

    a.label("reset");
    a.op(0xA2, 0xFF).op(0x9A);  // LDX #$FF; TXS
    a.op(0x58);                 // CLI
    a.label("main");
    // Copy the table into a RAM buffer.
    a.op(0xA2, 0x00);
    a.label("copy");
    a.to(0xBD, "table");        // LDA table,X
    a.op16(0x9D, 0x0200);       // STA $0200,X
    a.op(0xE8);                 // INX
    a.br(0xD0, "copy");         // BNE copy
    // Update 64 objects: x += vx, bounce at $F0.
    a.op(0xA0, 0x00);
    a.label("obj");
    a.op16(0xB9, 0x0300);       // LDA $0300,Y
    a.op(0x18);                 // CLC
    a.op16(0x79, 0x0340);       // ADC $0340,Y
    a.op16(0x99, 0x0300);       // STA $0300,Y
    a.op(0xC9, 0xF0);           // CMP #$F0
    a.br(0x90, "ok");           // BCC ok
    a.op16(0xB9, 0x0340);       // LDA $0340,Y
    a.op(0x49, 0xFF);           // EOR #$FF
    a.op(0x69, 0x01);           // ADC #1
    a.op16(0x99, 0x0340);       // STA $0340,Y
    a.label("ok");
    a.op(0xC8);                 // INY
    a.op(0xC0, 0x40);           // CPY #$40
    a.br(0xD0, "obj");
    a.to(0x20, "sub");          // JSR sub
    // Write 32 bytes to a PPU-like data port.
    a.op(0xA2, 0x20);
    a.label("ppu");
    a.op16(0xBD, 0x0200);       // LDA $0200,X
    a.op16(0x8D, 0x2007);       // STA $2007
    a.op(0xCA);                 // DEX
    a.br(0xD0, "ppu");
    // Read the controller eight times.
    a.op(0xA2, 0x08);
    a.label("pad");
    a.op16(0xAD, 0x4016);       // LDA $4016
    a.op(0x4A);                 // LSR A
    a.op(0x26, 0x20);           // ROL $20
    a.op(0xCA);
    a.br(0xD0, "pad");
    // Zero-page shifts and counters, battery RAM.
    a.op(0x06, 0x10).op(0x26, 0x11).op(0x46, 0x12).op(0x66, 0x13).op(0xE6, 0x14);
    a.op(0xA5, 0x14).op16(0x8D, 0x6000).op16(0xAD, 0x6001);
    a.to(0x4C, "main");

    a.label("sub");
    a.to(0xAD, "table");        // LDA table (a byte; just a read from PRG)
    a.op(0xA9, 0x00).op(0x85, 0x00).op(0xA9, 0xC0).op(0x85, 0x01);  // ($00) = table
    a.op(0xA0, 0x00);
    a.label("s1");
    a.op(0xB1, 0x00);           // LDA ($00),Y
    a.op16(0x99, 0x0400);       // STA $0400,Y
    a.op(0xC8);
    a.op(0xC0, 0x20);
    a.br(0xD0, "s1");
    a.op(0x60);                 // RTS

    a.label("nmi");
    a.op(0x48).op(0x8A).op(0x48).op(0x98).op(0x48);      // save A, X, Y
    a.op(0xA9, 0x00).op16(0x8D, 0x2005).op16(0x8D, 0x2005);
    a.op(0xE6, 0x30);                                    // frame counter
    a.op(0x68).op(0xA8).op(0x68).op(0xAA).op(0x68);      // restore
    a.op(0x40);                                          // RTI
    a.finish();
    *nmi = a.labels["nmi"];
    *reset = a.labels["reset"];
    return a.out;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;

    uint16_t nmi = 0, reset = 0;
    const std::vector<uint8_t> prog = build_program(&nmi, &reset);
    std::memcpy(g_prg[2], prog.data(), prog.size());
    g_prg[3][0x1FFA] = static_cast<uint8_t>(nmi);
    g_prg[3][0x1FFB] = static_cast<uint8_t>(nmi >> 8);
    g_prg[3][0x1FFC] = static_cast<uint8_t>(reset);
    g_prg[3][0x1FFD] = static_cast<uint8_t>(reset >> 8);
    for (int i = 0; i < 0x40; ++i) g_ram[0x340 + i] = static_cast<uint8_t>((i % 7) + 1);

    cpu_context c{};
    c.page[0] = g_ram;
    c.page[3] = g_sram;
    for (int k = 0; k < 4; ++k) c.page[4 + k] = g_prg[k];
    c.read_handlers = kReads;
    c.write_handlers = kWrites;
    c.pc = reset;
    c.p = 0x26;
    c.s = 0xFD;
    cpu_set_context(&c);

    // Frame loop shape: 262 slices of about 113.667 cycles, NMI at line 241.
    using clock = std::chrono::steady_clock;
    const auto t0 = clock::now();
    uint64_t cycles = 0;
    uint64_t frames = 0;
    double elapsed = 0;
    for (;;) {
        float ideal = 0;
        int64_t done = 0;
        for (int line = 0; line < 262; ++line) {
            ideal += 113.667f;
            done += cpu_execute(static_cast<int32_t>(static_cast<int64_t>(ideal) - done));
            if (line == 241) cpu_nmi();
        }
        cycles += static_cast<uint64_t>(done);
        ++frames;
        if ((frames & 63) == 0) {
            elapsed = std::chrono::duration<double>(clock::now() - t0).count();
            if (elapsed >= seconds) break;
        }
    }
    std::printf("cpu_bench: %.1f M emulated CPU cycles/s (%llu cycles, %llu frames, %.2f s, %.0fx real time)\n",
                cycles / elapsed / 1e6, static_cast<unsigned long long>(cycles),
                static_cast<unsigned long long>(frames), elapsed, cycles / elapsed / 1789773.0);
    std::printf("cpu_bench: per frame %.0f handler reads, %.0f handler writes; NMI handler ran %u times (mod 256)\n",
                double(g_port_reads) / frames, double(g_port_writes) / frames, g_ram[0x30]);
    if (g_cpu_context.jammed || g_ram[0x30] != (frames & 0xFF)) {
        std::fprintf(stderr, "cpu_bench: the program went astray at $%04X\n", g_cpu_context.pc);
        return 1;
    }
    return 0;
}
