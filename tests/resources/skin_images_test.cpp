// The embedded skins: the table, the image sizes and the colour-keyed hit maps
// that the touch controls are tested against.

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "resources/embedded_images.h"

namespace {

// Holds a decoded image as packed rows of four bytes per pixel in R, G, B, A order, so pixel (x,
// y) starts at byte (y * width + x) * 4.
struct decoded {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;

    const std::uint8_t* at(int x, int y) const { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
    std::uint32_t rgb(int x, int y) const {
        const std::uint8_t* p = at(x, y);
        // Packs red into bits 16 to 23, green into 8 to 15 and blue into 0 to 7, the 0xRRGGBB
        // layout that region::rgb uses.
        return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
    }
    int alpha(int x, int y) const { return at(x, y)[3]; }
};

bool decode_png(const embedded_image& e, decoded& out) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, e.data, e.size)) return false;
    // The format is set after the header is read, so libpng converts every source format to RGBA,
    // which is the layout decoded::at assumes.
    img.format = PNG_FORMAT_RGBA;
    out.width = static_cast<int>(img.width);
    out.height = static_cast<int>(img.height);
    // PNG_IMAGE_SIZE uses the RGBA format set above, so the buffer is width * height * 4 bytes.
    out.rgba.assign(PNG_IMAGE_SIZE(img), 0);
    // A row stride of 0 asks for tightly packed rows. No background or colour map is needed for
    // RGBA output.
    if (!png_image_finish_read(&img, nullptr, out.rgba.data(), 0, nullptr)) {
        png_image_free(&img);
        return false;
    }
    return true;
}

decoded load(const char* name) {
    decoded d;
    const embedded_image* e = find_embedded_image(name);
    // EXPECT rather than ASSERT lets the calling test go on. A missing or undecodable image comes
    // back with zero width and height.
    EXPECT_NE(e, nullptr) << name;
    if (e) {
        EXPECT_TRUE(decode_png(*e, d)) << name;
    }
    return d;
}

struct image_size {
    const char* name;
    int width, height;
};

// Table order, which is also the order of the names.
const image_size k_images[] = {
    {"ab.png", 155, 159},      {"absel.png", 155, 159},   {"control.png", 208, 480}, {"ctrlsel.png", 208, 480},
    {"default.png", 512, 480}, {"hand.png", 45, 45},      {"icon.png", 40, 40},      {"mainmenu.png", 1005, 72},
    {"mcheck.png", 20, 20},    {"mdisable.png", 201, 36}, {"menu.png", 201, 72},     {"submenu.png", 1005, 72},
};

// Names a control's key colour within one hit-map image and the inclusive rectangle that the
// colour must stay inside.
struct region {
    const char* map;
    const char* control;
    int left, top, right, bottom;  // inclusive
    std::uint32_t rgb;             // 0xRRGGBB
};

const region k_regions[] = {
    {"ctrlsel.png", "exit", 19, 15, 55, 51, 0x555500},
    {"ctrlsel.png", "menu", 93, 11, 184, 52, 0x550000},
    {"ctrlsel.png", "reset", 35, 142, 92, 190, 0x440000},
    {"ctrlsel.png", "pause", 117, 142, 174, 190, 0x444400},
    {"ctrlsel.png", "Select", 35, 210, 92, 258, 0x333300},
    {"ctrlsel.png", "Start", 117, 210, 174, 258, 0x330000},
    {"ctrlsel.png", "Up", 74, 278, 134, 350, 0xFF0000},
    {"ctrlsel.png", "Left", 19, 339, 91, 399, 0xFFFF00},
    {"ctrlsel.png", "Right", 116, 339, 188, 399, 0x00FF00},
    {"ctrlsel.png", "Down", 74, 388, 134, 460, 0x0000FF},
    {"ctrlsel.png", "Up+Left", 11, 276, 64, 329, 0x009900},
    {"ctrlsel.png", "Up+Right", 144, 273, 198, 327, 0x000099},
    {"ctrlsel.png", "Down+Left", 9, 406, 64, 466, 0x990000},
    {"ctrlsel.png", "Down+Right", 142, 406, 199, 464, 0x999900},
    {"absel.png", "A+B", 0, 0, 73, 73, 0x666699},
    {"absel.png", "A", 81, 25, 154, 98, 0xFF00FF},
    {"absel.png", "B", 0, 85, 73, 158, 0x00FFFF},
};

// How far in from each corner a round button must reach: a stadium whose
// radius is half the shorter side still covers this point.
int corner_inset(const region& r) {
    // Worked example for "exit": w = h = 37, so the radius is 18.5. 18.5 * (1 - 0.7071) is about
    // 5.42, which rounds up to 6, plus 1 gives 7. The corner probes are then (26,22), (48,22),
    // (26,44) and (48,44).
    const int w = r.right - r.left + 1, h = r.bottom - r.top + 1;
    const double radius = std::min(w, h) / 2.0;
    return static_cast<int>(std::ceil(radius * (1.0 - std::sqrt(0.5)))) + 1;
}

TEST(SkinTable, ListsTheImagesInOrderAndEndsWithANullName) {
    std::size_t n = 0;
    // ASSERT_LT stops the loop before it could index past k_images when the embedded table is
    // longer.
    for (; g_embedded_images[n].name != nullptr; ++n) {
        ASSERT_LT(n, std::size(k_images)) << "more entries than skins";
        EXPECT_STREQ(g_embedded_images[n].name, k_images[n].name);
        EXPECT_GT(g_embedded_images[n].size, 0u);
        EXPECT_NE(g_embedded_images[n].data, nullptr);
    }
    EXPECT_EQ(n, std::size(k_images));
    // The terminating entry must have a null name, zero size and null data.
    EXPECT_EQ(g_embedded_images[n].size, 0u);
    EXPECT_EQ(g_embedded_images[n].data, nullptr);
}

TEST(SkinTable, LookupFindsExactNamesOnly) {
    for (const image_size& s : k_images) {
        const embedded_image* e = find_embedded_image(s.name);
        ASSERT_NE(e, nullptr) << s.name;
        EXPECT_STREQ(e->name, s.name);
    }
    // These cover case changes, surrounding spaces, a path prefix, a missing extension and an
    // extra suffix, along with the empty string. Lookup must match the whole name exactly.
    for (const char* wrong : {"Control.png", "CONTROL.PNG", "control.PNG", "control", "control.png ", " control.png",
                              "skins/control.png", "", "control.pngx"}) {
        EXPECT_EQ(find_embedded_image(wrong), nullptr) << '"' << wrong << '"';
    }
    EXPECT_EQ(find_embedded_image(nullptr), nullptr);
}

TEST(SkinTable, EmbedsTheCommittedFilesByteForByte) {
    for (const image_size& s : k_images) {
        // LUMIVEX_SOURCE_DIR is a build-time macro, so the test reads the skins from the source
        // tree, not from a copy.
        std::ifstream in(std::string(LUMIVEX_SOURCE_DIR) + "/resources/skins/" + s.name, std::ios::binary);
        ASSERT_TRUE(in) << s.name;
        std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const embedded_image* e = find_embedded_image(s.name);
        ASSERT_NE(e, nullptr);
        // Sizes are checked first, so memcmp never reads past either buffer.
        ASSERT_EQ(e->size, file.size()) << s.name;
        EXPECT_EQ(std::memcmp(e->data, file.data(), file.size()), 0) << s.name;
    }
}

TEST(SkinImages, DecodeAtTheirSizes) {
    for (const image_size& s : k_images) {
        decoded d = load(s.name);
        EXPECT_EQ(d.width, s.width) << s.name;
        EXPECT_EQ(d.height, s.height) << s.name;
    }
}

// These are decoded into a bitmap of the screen's format, which may have no
// alpha: any transparency there would show whatever lies beneath.
TEST(SkinImages, ImagesDrawnWithoutAlphaAreOpaque) {
    for (const char* name : {"control.png", "default.png", "mainmenu.png", "submenu.png", "menu.png", "mcheck.png"}) {
        decoded d = load(name);
        int see_through = 0;
        for (int y = 0; y < d.height; ++y) {
            // Counts every pixel whose alpha is anything but fully opaque.
            for (int x = 0; x < d.width; ++x) see_through += d.alpha(x, y) != 255;
        }
        EXPECT_EQ(see_through, 0) << name;
    }
}

TEST(SkinImages, OverlaysLetThePictureShowThrough) {
    decoded ab = load("ab.png");
    ASSERT_EQ(ab.width, 155);
    // Between and around the three buttons the pad is clear.
    EXPECT_EQ(ab.alpha(154, 0), 0);
    EXPECT_EQ(ab.alpha(154, 158), 0);
    EXPECT_EQ(ab.alpha(77, 79), 0);
    // Over each button it is drawn, yet still translucent somewhere so the game shows.
    bool translucent = false;
    for (const region& r : k_regions) {
        if (std::string(r.map) != "absel.png") continue;
        // For "A" the centre probe is (117,61) and the scan row is 73, twelve rows below the
        // centre. Any alpha strictly between 0 and 255 on that row counts as translucent.
        EXPECT_GT(ab.alpha((r.left + r.right) / 2, (r.top + r.bottom) / 2), 64) << r.control;
        for (int x = r.left; x <= r.right; ++x) {
            int a = ab.alpha(x, (r.top + r.bottom) / 2 + 12);
            translucent |= a > 0 && a < 255;
        }
    }
    EXPECT_TRUE(translucent);

    decoded hand = load("hand.png");
    ASSERT_EQ(hand.width, 45);
    EXPECT_EQ(hand.alpha(0, 0), 0);
    // The hand's centre must be partly opaque, neither clear nor solid.
    EXPECT_GT(hand.alpha(22, 22), 0);
    EXPECT_LT(hand.alpha(22, 22), 255);
}

// The icon is shown over other pictures: a key with clear corners.
TEST(SkinImages, IconIsAnOpaqueKeyWithClearCorners) {
    decoded icon = load("icon.png");
    ASSERT_EQ(icon.width, 40);
    for (int c : {0, 39}) {
        EXPECT_EQ(icon.alpha(c, 0), 0);
        EXPECT_EQ(icon.alpha(c, 39), 0);
    }
    // Only the central 24 by 24 block must be solid. The eight-pixel border may shade off toward
    // the clear corners.
    for (int y = 8; y < 32; ++y)
        for (int x = 8; x < 32; ++x) ASSERT_EQ(icon.alpha(x, y), 255) << x << ", " << y;
}

TEST(SkinImages, MenuStripsShowAVisiblyPressedRow) {
    for (const char* name : {"mainmenu.png", "submenu.png", "menu.png"}) {
        decoded d = load(name);
        ASSERT_EQ(d.height, 72) << name;
        // The strips are cut into cells 201 pixels wide: mainmenu and submenu give five cells
        // (1005 / 201), and menu gives one.
        for (int cell = 0; cell * 201 < d.width; ++cell) {
            double diff = 0;
            for (int y = 0; y < 36; ++y) {
                for (int x = cell * 201; x < cell * 201 + 201; ++x) {
                    // Each pixel in the top 36 rows is compared with the pixel 36 rows below it,
                    // summing absolute differences over R, G and B.
                    for (int c = 0; c < 3; ++c) diff += std::abs(d.at(x, y)[c] - d.at(x, y + 36)[c]);
                }
            }
            // The mean per-channel difference must exceed 40 out of 255. A pressed row that barely
            // differs from the normal row fails here.
            EXPECT_GT(diff / (201.0 * 36 * 3), 40.0) << name << " cell " << cell;
        }
    }
}

TEST(SkinHitMaps, EachRegionReadsItsKeyAtItsCentreAndNearItsCorners) {
    for (const region& r : k_regions) {
        decoded d = load(r.map);
        ASSERT_GT(d.width, r.right) << r.map;
        ASSERT_GT(d.height, r.bottom) << r.map;
        // The inset is measured from each inclusive edge, so the four corner probes lie inside a
        // rounded button, not in its square corners.
        const int k = corner_inset(r);
        const int points[][2] = {
            {(r.left + r.right) / 2, (r.top + r.bottom) / 2},
            {r.left + k, r.top + k},
            {r.right - k, r.top + k},
            {r.left + k, r.bottom - k},
            {r.right - k, r.bottom - k},
        };
        for (const auto& p : points) {
            EXPECT_EQ(d.alpha(p[0], p[1]), 255) << r.control << " at " << p[0] << "," << p[1];
            EXPECT_EQ(d.rgb(p[0], p[1]), r.rgb) << r.control << " at " << p[0] << "," << p[1];
        }
    }
}

// A key colour found outside its rectangle would make a tap there press that
// control; a region much smaller than its rectangle would leave dead spots.
TEST(SkinHitMaps, EachKeyStaysInsideItsRectangleAndFillsMostOfIt) {
    for (const region& r : k_regions) {
        decoded d = load(r.map);
        int inside = 0, outside = 0;
        for (int y = 0; y < d.height; ++y) {
            for (int x = 0; x < d.width; ++x) {
                // Only fully opaque pixels of this exact key colour are counted, anywhere in the
                // map.
                if (d.alpha(x, y) != 255 || d.rgb(x, y) != r.rgb) continue;
                const bool in = x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
                (in ? inside : outside)++;
            }
        }
        const int area = (r.right - r.left + 1) * (r.bottom - r.top + 1);
        EXPECT_EQ(outside, 0) << r.control;
        // Worked example for "A+B": the rectangle is 74 by 74, which is 5476 pixels, so at least
        // 4107 must carry the key.
        EXPECT_GE(inside, area * 3 / 4) << r.control;
    }
}

TEST(SkinHitMaps, HoldOnlyTheirKeyColoursOrFullTransparency) {
    for (const char* map : {"ctrlsel.png", "absel.png"}) {
        std::set<std::uint32_t> keys;
        for (const region& r : k_regions) {
            if (std::string(r.map) == map) keys.insert(r.rgb);
        }
        decoded d = load(map);
        int stray = 0;
        for (int y = 0; y < d.height; ++y) {
            for (int x = 0; x < d.width; ++x) {
                const int a = d.alpha(x, y);
                // A transparent pixel counts as clear only if its RGB is also zero. Leftover
                // colour under zero alpha is stray.
                const bool clear = a == 0 && d.rgb(x, y) == 0;
                const bool key = a == 255 && keys.count(d.rgb(x, y)) == 1;
                // stray counts every stray pixel, but only the first five are reported, so one bad
                // map cannot flood the log.
                if (!clear && !key && stray++ < 5) {
                    ADD_FAILURE() << map << " pixel " << x << "," << y << " = " << std::hex << d.rgb(x, y)
                                  << " alpha " << std::dec << a;
                }
            }
        }
        EXPECT_EQ(stray, 0) << map;
    }
}

}  // namespace
