/*
 * Tests PNG decoding into bitmaps and drawing bitmaps onto 565 and ARGB targets with the canvas.
 * Each PNG is built from a png_spec by encode_png. decode_png honours the requested config only
 * for opaque images; any alpha, including a palette transparency chunk, gives premultiplied 8888.
 * target565 and pixels565 fill a 565 target and read it back row by row, so whole results are
 * compared as one vector. The canvas tests trace source-over blending, clipping at every edge,
 * scaling through drawBitmapRect, no-ops for empty sources or zero alpha, and a mutation loop that
 * decoding must survive.
 */
#include <gtest/gtest.h>

#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/png_decode.h"
#include "platform_test_util.h"

namespace {

using namespace plat;
using plat_test::encode_png;
using plat_test::png_spec;

// 2x2: opaque red, half blue, transparent green, quarter white.
std::vector<uint8_t> quad_png() {
    png_spec s;
    s.width = s.height = 2;
    // The bytes are RGBA, row by row: (0,0) is 255,0,0,255; (1,0) is 0,0,255,128; (0,1) is
    // 0,255,0,0; (1,1) is 255,255,255,64.
    s.pixels = {255, 0, 0, 255, 0, 0, 255, 128, 0, 255, 0, 0, 255, 255, 255, 64};
    return encode_png(s);
}

bitmap target565(int w, int h, uint16_t fill) {
    bitmap b;
    b.setConfig(bitmap::kRGB_565_Config, w, h);
    // This is EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in
    // functions returning void.
    EXPECT_TRUE(b.allocPixels());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) *b.getAddr16(x, y) = fill;
    return b;
}

std::vector<uint16_t> pixels565(const bitmap& b) {
    std::vector<uint16_t> v;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) v.push_back(*b.getAddr16(x, y));
    return v;
}

TEST(PlatPng, AlphaImagesDecodeToPremultipliedArgb) {
    auto data = quad_png();
    bitmap b;
    ASSERT_TRUE(decode_png(data.data(), data.size(), b, bitmap::kRGB_565_Config));
    ASSERT_EQ(b.getConfig(), bitmap::kARGB_8888_Config) << "an image with alpha is never 565";
    EXPECT_EQ(b.width(), 2);
    EXPECT_EQ(*b.getAddr32(0, 0), 0xFFFF0000u);
    // The colour is premultiplied by alpha: blue 255 at alpha 128 becomes 0x80, giving 0x80000080.
    // Likewise white at alpha 64 becomes 0x40 in each channel.
    EXPECT_EQ(*b.getAddr32(1, 0), 0x80000080u);
    EXPECT_EQ(*b.getAddr32(0, 1), 0x00000000u) << "fully transparent reads 0";
    EXPECT_EQ(*b.getAddr32(1, 1), 0x40404040u);
}

TEST(PlatPng, OpaqueImagesDecodeTo565WhenAsked) {
    png_spec rgb;
    rgb.width = 2;
    rgb.color_type = PNG_COLOR_TYPE_RGB;
    rgb.pixels = {255, 0, 0, 0, 0, 255};
    auto data = encode_png(rgb);
    bitmap b;
    ASSERT_TRUE(decode_png(data.data(), data.size(), b, bitmap::kRGB_565_Config));
    ASSERT_EQ(b.getConfig(), bitmap::kRGB_565_Config);
    // Full red fills the top five bits (0xF800) and full blue the bottom five (0x001F).
    EXPECT_EQ(pixels565(b), (std::vector<uint16_t>{0xF800, 0x001F}));
    ASSERT_TRUE(decode_png(data.data(), data.size(), b, bitmap::kARGB_8888_Config));
    EXPECT_EQ(*b.getAddr32(1, 0), 0xFF0000FFu);

    png_spec gray;
    gray.color_type = PNG_COLOR_TYPE_GRAY;
    gray.pixels = {0x80};
    data = encode_png(gray);
    ASSERT_TRUE(decode_png(data.data(), data.size(), b, bitmap::kRGB_565_Config));
    // For 0x80 gray: red 0x80>>3 = 16 gives 0x8000, green 0x80>>2 = 32 gives 0x400, blue 16 gives
    // 0x10, for a sum of 0x8410.
    EXPECT_EQ(*b.getAddr16(0, 0), 0x8410);

    // A palette with a transparency chunk has alpha.
    png_spec pal;
    pal.width = 2;
    pal.color_type = PNG_COLOR_TYPE_PALETTE;
    pal.palette = {{255, 0, 0}, {0, 255, 0}};
    // Index 0 is made fully transparent, so its red reads 0. Index 1 stays opaque green.
    pal.trns = {0, 255};
    pal.pixels = {0, 1};
    data = encode_png(pal);
    ASSERT_TRUE(decode_png(data.data(), data.size(), b, bitmap::kRGB_565_Config));
    ASSERT_EQ(b.getConfig(), bitmap::kARGB_8888_Config);
    EXPECT_EQ(*b.getAddr32(0, 0), 0u);
    EXPECT_EQ(*b.getAddr32(1, 0), 0xFF00FF00u);
}

TEST(PlatPng, BrokenDataIsRefused) {
    auto good = quad_png();
    std::vector<std::vector<uint8_t>> bad;
    // The cast to long is for iterator arithmetic. The cut keeps the first half of the file.
    bad.emplace_back(good.begin(), good.begin() + static_cast<long>(good.size() / 2));  // cut short
    auto crc = good;
    crc[crc.size() - 20] ^= 0x55;  // inside IDAT: the chunk no longer matches its CRC
    bad.push_back(crc);
    // This input doesn't start with the PNG signature. The empty vector after it checks
    // zero-length input.
    bad.push_back({'n', 'o', 't', ' ', 'p', 'n', 'g', '!', 0, 0});
    bad.push_back({});
    png_spec wide;
    // A well-formed image one pixel wider than kPngMaxSide must still be refused.
    wide.width = kPngMaxSide + 1;
    wide.color_type = PNG_COLOR_TYPE_GRAY;
    wide.pixels.assign(static_cast<size_t>(wide.width), 0);
    bad.push_back(encode_png(wide));
    for (size_t i = 0; i < bad.size(); ++i) {
        bitmap b;
        // The bitmap is given a config first, so the checks below prove that a failed decode
        // leaves it empty and null.
        b.setConfig(bitmap::kRGB_565_Config, 3, 3);
        EXPECT_FALSE(decode_png(bad[i].data(), bad[i].size(), b, bitmap::kRGB_565_Config)) << "case " << i;
        EXPECT_TRUE(b.empty());
        EXPECT_TRUE(b.isNull());
    }
    bitmap b;
    // A null pointer with a nonzero size is refused rather than read.
    EXPECT_FALSE(decode_png(nullptr, 100, b, bitmap::kARGB_8888_Config));
}

TEST(PlatCanvas, DrawBitmapBlendsSourceOverAndClips) {
    auto data = quad_png();
    bitmap src;
    ASSERT_TRUE(decode_png(data.data(), data.size(), src, bitmap::kRGB_565_Config));
    bitmap dst = target565(4, 3, 0x07E0);
    canvas c(dst);
    c.drawBitmap(src, 1, 0);
    // Worked blend for half blue over green 0x07E0: green 63*(1-128/255) is about 31, giving
    // 0x3E0, and blue 0x80>>3 = 16 adds 0x10, for 0x03F0. Quarter white: red and blue 0x40>>3 = 8,
    // and green 63*191/255 + 16 = 63, giving 0x47E8.
    EXPECT_EQ(pixels565(dst), (std::vector<uint16_t>{
                                  0x07E0, 0xF800, 0x03F0, 0x07E0,  //
                                  0x07E0, 0x07E0, 0x47E8, 0x07E0,  //
                                  0x07E0, 0x07E0, 0x07E0, 0x07E0,
                              }));
    c.drawBitmap(src, 3, 2);      // only the top-left pixel lands
    c.drawBitmap(src, -1, -1);    // only the bottom-right pixel lands
    c.drawBitmap(src, 4, 0);      // wholly outside
    c.drawBitmap(src, -2.5f, 0);  // rounds down to -3: outside
    // The top-left red lands at (3,2), and the bottom-right quarter white blends over (0,0) to
    // give the same 0x47E8 as before.
    EXPECT_EQ(pixels565(dst), (std::vector<uint16_t>{
                                  0x47E8, 0xF800, 0x03F0, 0x07E0,  //
                                  0x07E0, 0x07E0, 0x47E8, 0x07E0,  //
                                  0x07E0, 0x07E0, 0x07E0, 0xF800,
                              }));
}

TEST(PlatCanvas, DrawBitmapOntoArgbKeepsPremultipliedSums) {
    auto data = quad_png();
    bitmap src;
    ASSERT_TRUE(decode_png(data.data(), data.size(), src, bitmap::kARGB_8888_Config));
    bitmap dst;
    dst.setConfig(bitmap::kARGB_8888_Config, 2, 2);
    ASSERT_TRUE(dst.allocPixels());
    dst.eraseColor(0xFF00FF00);
    canvas(dst).drawBitmap(src, 0, 0);
    EXPECT_EQ(*dst.getAddr32(0, 0), 0xFFFF0000u);
    // On ARGB over opaque green, half blue keeps green 255*127/255 = 0x7F plus blue 0x80. Quarter
    // white gives green 0x40 + 0xBF = 0xFF, with red and blue 0x40.
    EXPECT_EQ(*dst.getAddr32(1, 0), 0xFF007F80u);
    EXPECT_EQ(*dst.getAddr32(0, 1), 0xFF00FF00u);
    EXPECT_EQ(*dst.getAddr32(1, 1), 0xFF40FF40u);
}

TEST(PlatCanvas, DrawBitmapRectScalesAndCuts) {
    bitmap src = target565(2, 1, 0);
    *src.getAddr16(0, 0) = 0x1111;
    *src.getAddr16(1, 0) = 0x2222;
    bitmap dst = target565(4, 2, 0);
    canvas c(dst);
    // A null source rectangle takes the whole bitmap. Its two pixels stretch across four, two
    // each.
    c.drawBitmapRect(src, nullptr, frect{0, 0, 4, 1});
    EXPECT_EQ(pixels565(dst), (std::vector<uint16_t>{0x1111, 0x1111, 0x2222, 0x2222, 0, 0, 0, 0}));
    irect cell{1, 0, 2, 1};
    // The cell is the second source pixel alone, {left, top, right, bottom}. It is stretched over
    // three pixels of the second row.
    c.drawBitmapRect(src, &cell, frect{0, 1, 3, 2});
    EXPECT_EQ(pixels565(dst), (std::vector<uint16_t>{0x1111, 0x1111, 0x2222, 0x2222, 0x2222, 0x2222, 0x2222, 0}));
    // A source rectangle reaching past the bitmap draws only what exists.
    bitmap dst2 = target565(2, 1, 0x7777);
    irect over{1, 0, 3, 1};
    // The source cell is two wide but only one column exists. That column lands at x 0
    // unstretched, and x 1 keeps 0x7777.
    canvas(dst2).drawBitmapRect(src, &over, frect{0, 0, 2, 1});
    EXPECT_EQ(pixels565(dst2), (std::vector<uint16_t>{0x2222, 0x7777}));
    irect outside{5, 5, 6, 6};
    canvas(dst2).drawBitmapRect(src, &outside, frect{0, 0, 2, 1});
    EXPECT_EQ(pixels565(dst2), (std::vector<uint16_t>{0x2222, 0x7777}));
}

// Opaque 565 onto 565 at its own size: every value lands unchanged, cut at
// each edge of the target and of the source, with or without an opaque paint.
TEST(PlatCanvas, UnscaledOpaque565KeepsEveryValueAndClips) {
    bitmap src = target565(256, 256, 0);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) *src.getAddr16(x, y) = static_cast<uint16_t>(y << 8 | x);
    struct place_case {
        const char* what;
        irect cell;      // of the source
        int left, top;   // where it goes
        bool paint;
    };
    const place_case cases[] = {
        {"whole, cut on the left and top", {0, 0, 256, 256}, -30, -40, false},
        {"whole, cut on the right and bottom", {0, 0, 256, 256}, 20, 10, true},
        {"a cell from the middle", {100, 50, 160, 90}, 7, 3, false},
        {"a cell reaching past the source", {200, 230, 290, 300}, 0, 0, false},
    };
    for (const place_case& c : cases) {
        SCOPED_TRACE(c.what);
        // The odd 101x77 target is filled with 0xABCD, so any pixel written outside the covered
        // area is caught.
        bitmap dst = target565(101, 77, 0xABCD);
        canvas cv(dst);
        paint opaque;
        const frect to{static_cast<float>(c.left), static_cast<float>(c.top),
                       static_cast<float>(c.left + c.cell.width()), static_cast<float>(c.top + c.cell.height())};
        cv.drawBitmapRect(src, &c.cell, to, c.paint ? &opaque : nullptr);
        int bad = 0;
        for (int y = 0; y < dst.height(); ++y)
            for (int x = 0; x < dst.width(); ++x) {
                // The source pixel expected at each target pixel. A pixel counts as covered only
                // inside the placed cell and inside the 256x256 source, which trims the cell that
                // reaches past the source.
                const int sx = c.cell.left + x - c.left, sy = c.cell.top + y - c.top;
                const bool covered = x >= c.left && x < c.left + c.cell.width() && y >= c.top &&
                                     y < c.top + c.cell.height() && sx < 256 && sy < 256;
                const uint16_t want = covered ? static_cast<uint16_t>(sy << 8 | sx) : 0xABCD;
                // Mismatches are counted, not asserted one by one, so a failing case reports a
                // single line.
                bad += *dst.getAddr16(x, y) != want;
            }
        EXPECT_EQ(bad, 0);
    }
}

TEST(PlatCanvas, EmptyBitmapsAndAlphaZeroDrawNothing) {
    bitmap dst = target565(2, 2, 0x1234);
    canvas c(dst);
    bitmap empty;
    c.drawBitmap(empty, 0, 0);
    bitmap no_pixels;
    no_pixels.setConfig(bitmap::kRGB_565_Config, 2, 2);
    c.drawBitmap(no_pixels, 0, 0);
    bitmap src = target565(2, 2, 0xFFFF);
    paint clear;
    // The paint's alpha is zero, so the opaque white source must leave the target untouched.
    clear.setColor(0x00FFFFFF);
    c.drawBitmap(src, 0, 0, &clear);
    EXPECT_EQ(pixels565(dst), (std::vector<uint16_t>(4, 0x1234)));
    // An unusable target is simply not drawn into.
    bitmap bad;
    // Four 565 pixels need 8 row bytes, so 2 makes setConfig fall back to kNo_Config. Drawing into
    // such a target must simply return.
    bad.setConfig(bitmap::kRGB_565_Config, 4, 4, 2);  // row bytes too small
    EXPECT_EQ(bad.getConfig(), bitmap::kNo_Config);
    canvas(bad).drawBitmap(src, 0, 0);
}

}  // namespace

namespace {

TEST(PlatPng, MutatedImagesNeverCrash) {
    // Skins are carried inside the program, but a decoder that trusts its
    // input is a crash waiting for the first bad file.
    plat_test::png_spec s;
    s.width = 7;
    s.height = 5;
    s.color_type = PNG_COLOR_TYPE_PALETTE;
    s.palette = {{1, 2, 3}, {200, 100, 50}, {9, 9, 9}};
    s.trns = {128};
    for (int i = 0; i < 35; ++i) s.pixels.push_back(static_cast<uint8_t>(i % 3));
    const auto good = plat_test::encode_png(s);
    uint32_t seed = 12345;
    // A generator with a fixed seed gives the same mutations on every run, so a failure can be
    // reproduced.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    int decoded = 0;
    for (int round = 0; round < 3000; ++round) {
        auto data = good;
        int flips = 1 + static_cast<int>(next() % 4);
        // Each round flips between one and four random bits of a copy of the good file.
        for (int k = 0; k < flips; ++k) data[next() % data.size()] ^= static_cast<uint8_t>(1u << (next() % 8));
        // One round in five also cuts the copy to a random shorter length, possibly zero.
        if (next() % 5 == 0) data.resize(next() % data.size());
        plat::bitmap b;
        if (plat::decode_png(data.data(), data.size(), b, plat::bitmap::kRGB_565_Config)) {
            ++decoded;
            // Whatever a mutated file decodes to must be drawable and within kPngMaxSide.
            ASSERT_TRUE(b.drawable());
            ASSERT_LE(b.width(), plat::kPngMaxSide);
        }
    }
    // At least one mutation must be refused, which shows the decoder does check its input.
    EXPECT_LT(decoded, 3000);
}

}  // namespace
