/*
 * Renders emulator sound into one-frame blocks of mono PCM and, in the capture variant, appends
 * each submitted block to a growing buffer that is written once as a WAV file.
 * frame_block_sound_mgr sizes a single reusable block that get_block hands out,
 * wav_capture_sound_mgr copies it on each submit, and write_wav_file builds the 44-byte RIFF
 * header and writes header, data and pad through a replacement file.
 */
#include "tools/headless/wav_capture.h"

#include <cerrno>
#include <cstdio>

#include "host/file_failure.h"
#include "host/replacement_file.h"

frame_block_sound_mgr::frame_block_sound_mgr(int rate, int bits, int frames_per_second)
    : sound_mgr(rate, bits == 16 ? 16 : 8) {
    const int fps = frames_per_second > 0 ? frames_per_second : 60;
    // Bytes per frame, by integer division: 11025 Hz, 8 bits, 60 fps gives 183, made 184 below; a
    // rate of zero or less leaves the block empty, so get_block refuses.
    long n = rate > 0 ? (static_cast<long>(rate) * sample_bits / 8) / fps : 0;
    // Kept even so a 16-bit block always holds whole two-byte samples.
    if (n & 1) ++n;
    block_.assign(static_cast<size_t>(n), 0);
}

// The same buffer is handed out on every call, whatever the position; false only when the block is
// empty.
bool frame_block_sound_mgr::get_block(int, uint8_t** data, uint32_t* length) {
    if (block_.empty()) return false;
    *data = block_.data();
    *length = static_cast<uint32_t>(block_.size());
    return true;
}

int wav_capture_sound_mgr::submit_block() {
    // Copies the block as the frame left it, so the capture grows by one block per submitted
    // frame.
    pcm_.insert(pcm_.end(), block_.begin(), block_.end());
    return 0;
}

bool wav_capture_sound_mgr::write_wav(const std::string& path, std::string* error) const {
    return write_wav_file(path, sample_rate, sample_bits, pcm_.data(), pcm_.size(), error);
}

namespace {

void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

bool fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

}  // namespace

bool write_wav_file(const std::string& path, int rate, int bits, const uint8_t* data, size_t bytes,
                    std::string* error) {
    if (rate <= 0 || (bits != 8 && bits != 16)) return fail(error, "unusable sample format");
    // The RIFF size field counts 36 header bytes plus the data, so larger data would wrap that
    // 32-bit field.
    if (bytes > 0xFFFFFFFFull - 36) return fail(error, "too much sound for a WAV file");
    const uint32_t block_align = static_cast<uint32_t>(bits / 8);
    std::vector<uint8_t> header;
    header.insert(header.end(), {'R', 'I', 'F', 'F'});
    // Everything after this field: 36 header bytes, the data, and one pad byte when the data
    // length is odd.
    put32(header, static_cast<uint32_t>(36 + bytes + (bytes & 1)));
    header.insert(header.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(header, 16);
    put16(header, 1);  // PCM
    put16(header, 1);  // mono
    put32(header, static_cast<uint32_t>(rate));
    // Byte rate of mono audio: samples per second times bytes per sample, e.g. 22050 Hz at 16 bits
    // gives 44100.
    put32(header, static_cast<uint32_t>(rate) * block_align);
    put16(header, block_align);
    put16(header, static_cast<uint32_t>(bits));
    header.insert(header.end(), {'d', 'a', 't', 'a'});
    // The data chunk's size excludes the pad byte.
    put32(header, static_cast<uint32_t>(bytes));

    replacement_file out;
    if (!out.open(path.c_str())) return fail(error, file_failure_line("write", path.c_str(), errno));
    FILE* f = out.stream();
    bool ok = std::fwrite(header.data(), 1, header.size(), f) == header.size();
    if (ok && bytes) ok = std::fwrite(data, 1, bytes, f) == bytes;
    if (ok && (bytes & 1)) ok = std::fputc(0, f) != EOF;  // chunks are padded to even size
    if (!ok) {
        // Taken before abandon, which may itself change errno.
        const int err = errno;
        out.abandon();
        return fail(error, file_failure_line("write", path.c_str(), err));
    }
    if (!out.commit()) return fail(error, file_failure_line("write", path.c_str(), errno));
    return true;
}
