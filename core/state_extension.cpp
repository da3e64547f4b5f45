/*
 * Adds and checks the header that state_extension.h describes. state_extension_wrap puts the four
 * marker bytes and the version byte before a payload. state_extension_payload returns the bytes
 * after that header, but only when both match.
 */
#include "core/state_extension.h"

#include <cstring>

namespace {

constexpr uint8_t kMarker[4] = {'L', 'M', 'V', 'X'};
constexpr size_t kHeaderBytes = sizeof kMarker + 1;

}  // namespace

std::vector<uint8_t> state_extension_wrap(const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> out(kMarker, kMarker + sizeof kMarker);
    out.push_back(kStateExtensionVersion);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

std::optional<std::span<const uint8_t>> state_extension_payload(const std::vector<uint8_t>& extension) {
    // Exactly five matching header bytes give an empty payload, not none.
    if (extension.size() < kHeaderBytes || std::memcmp(extension.data(), kMarker, sizeof kMarker) != 0 ||
        extension[sizeof kMarker] != kStateExtensionVersion)
        return std::nullopt;
    return std::span<const uint8_t>(extension).subspan(kHeaderBytes);
}
