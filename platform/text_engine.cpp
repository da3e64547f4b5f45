/*
 * Resolves a requested family, weight and slant to a font file through fontconfig, preferring a
 * face that covers Chinese text, opens each file once with FreeType, and hands out font objects
 * that share a per-size face and its glyph cache. All state sits in the single engine reached
 * through E(): resolutions keyed by family, weight bucket and slant, open faces keyed by file and
 * collection index, and sizes keyed by file, index, pixel height and emboldening. create_font and
 * font::get take the engine's recursive mutex through text_lock(). Several sizes share one
 * FT_Face, so each use activates its own FT_Size before reading metrics or loading glyphs.
 */
#include "platform/text_engine.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_SIZES_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>

#include "platform/faults.h"
#include "platform/text_conv.h"

namespace plat {

// One pixel height of one face, shared by every font created with the same file, index, height and
// emboldening, so their glyph caches are shared too.
struct sized_face {
    FT_Face face = nullptr;  // shared with other sizes; owned by the engine
    FT_Size size = nullptr;
    // Set when bold was asked for but the matched face is not bold; outline glyphs are then
    // thickened when loaded.
    bool embolden = false;
    // Rendered glyphs by code point; a glyph that failed to load is cached too, so it is not
    // retried.
    std::unordered_map<char32_t, font::glyph> glyphs;
    // Releases only this size object; the FT_Face stays in the engine's face cache.
    ~sized_face() {
        if (size) FT_Done_Size(size);
    }
};

namespace {

// A CJK character the fallback face must have: UI text is Chinese.
constexpr FcChar32 kCjkProbe = 0x6CA1;  // 没
// Tried in this order when the first match neither carries the asked family name nor covers the
// probe character.
constexpr const char* kCjkFamilies[] = {"WenQuanYi Zen Hei", "Noto Sans CJK SC", "Droid Sans Fallback"};

// Where a request was resolved to: the file and face index within it, the matched family's first
// name, and whether the face is already bold.
struct resolved {
    std::string file;
    int index = 0;
    std::string family;
    bool bold_face = false;
};

// The one engine instance; every field is read and written under m.
struct engine {
    std::recursive_mutex m;
    FT_Library lib = nullptr;
    bool fc_ok = false;
    // Open faces by file and collection index; entries are never closed.
    std::map<std::pair<std::string, int>, FT_Face> faces;
    // Resolution cache keyed by family, weight bucket (400 or 700), italic and a flag that
    // create_font always sets to false.
    std::map<std::tuple<std::string, int, bool, bool>, resolved> resolutions;
    // Sizes stay with their glyph caches: the program draws the same few
    // sizes every frame and creates its font anew for each text.
    std::map<std::tuple<std::string, int, int, bool>, std::shared_ptr<sized_face>> sizes;

    engine() {
        // A null library makes open_face fail, so every create_font then returns null.
        if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
        // Without fontconfig resolve fails, so no font can be created.
        fc_ok = FcInit();
        // Hand fontconfig's caches back at exit so leak checkers see a clean run.
        if (fc_ok) std::atexit([] { FcFini(); });
    }
    // Faces and the library live for the whole run: the program keeps a
    // handful of fonts and the OS reclaims them at exit.
};

engine& E() {
    // Allocated once and never deleted, so no destructor runs at exit and calls made during static
    // destruction still find the engine.
    static engine* e = new engine();
    return *e;
}

// Case-insensitive comparison byte by byte with std::tolower in the current C locale; strings of
// different lengths are never equal.
bool lower_equal(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// One fontconfig match. with_lang asks for Chinese coverage so that a
// missing family falls back to a face that can show the UI text.
bool fc_match(const std::string& family, bool bold, bool italic, resolved& out, bool* exact_family, bool* has_cjk) {
    // Builds the pattern that fontconfig completes and matches; the caller's out, exact_family and
    // has_cjk are written only when a file comes back.
    FcPattern* pat = FcPatternCreate();
    if (!pat) return false;
    // With an empty family no family is added and fontconfig's own default is matched.
    if (!family.empty()) FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // Only scalable faces are asked for, matching open_face, which rejects the others.
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    FcLangSet* ls = FcLangSetCreate();
    if (ls) {
        FcLangSetAdd(ls, reinterpret_cast<const FcChar8*>("zh-cn"));
        FcPatternAddLangSet(pat, FC_LANG, ls);
        FcLangSetDestroy(ls);
    }
    // Configuration and default substitution must run on the pattern before FcFontMatch, which is
    // how fontconfig fills weights, slants and aliases.
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res;
    FcPattern* m = FcFontMatch(nullptr, pat, &res);
    FcPatternDestroy(pat);
    if (!m) return false;
    FcChar8* file = nullptr;
    // A match without a file name counts as a failure.
    bool ok = FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch && file;
    if (ok) {
        out.file = reinterpret_cast<const char*>(file);
        int idx = 0;
        // A face without FC_INDEX keeps index 0.
        FcPatternGetInteger(m, FC_INDEX, 0, &idx);
        out.index = idx;
        int weight = FC_WEIGHT_REGULAR;
        FcPatternGetInteger(m, FC_WEIGHT, 0, &weight);
        // A matched weight of demibold or more counts as a bold face, which turns off synthetic
        // emboldening in create_font.
        out.bold_face = weight >= FC_WEIGHT_DEMIBOLD;
        out.family.clear();
        *exact_family = false;
        FcChar8* fam = nullptr;
        // Walks every family name of the match: the first is reported, and any that equals the
        // asked name sets exact_family.
        for (int i = 0; FcPatternGetString(m, FC_FAMILY, i, &fam) == FcResultMatch; ++i) {
            if (i == 0) out.family = reinterpret_cast<const char*>(fam);
            if (!family.empty() && lower_equal(reinterpret_cast<const char*>(fam), family)) *exact_family = true;
        }
        FcCharSet* cs = nullptr;
        *has_cjk = FcPatternGetCharSet(m, FC_CHARSET, 0, &cs) == FcResultMatch && cs && FcCharSetHasChar(cs, kCjkProbe);
    }
    FcPatternDestroy(m);
    return ok;
}

// Three tiers: the first match if it carries the asked name or covers the probe; otherwise the
// first CJK family whose match covers the probe; otherwise the first match as it is. Fails only
// when fontconfig is down or no tier yields a file.
bool resolve(const std::string& family, bool bold, bool italic, resolved& out) {
    engine& e = E();
    if (!e.fc_ok) return false;
    bool exact = false, cjk = false;
    resolved first;
    bool have_first = fc_match(family, bold, italic, first, &exact, &cjk);
    // A face that exists under the asked name is used as it is.
    if (have_first && (exact || cjk)) {
        out = first;
        return true;
    }
    for (const char* f : kCjkFamilies) {
        resolved r;
        if (fc_match(f, bold, italic, r, &exact, &cjk) && cjk) {
            out = r;
            return true;
        }
    }
    if (have_first) {
        out = first;
        return true;
    }
    return false;
}

// Returns the cached face for the file and index, or opens it; a face that is not scalable is
// closed and null returned. Selecting the Unicode charmap is not checked.
FT_Face open_face(const resolved& r) {
    engine& e = E();
    auto key = std::make_pair(r.file, r.index);
    auto it = e.faces.find(key);
    if (it != e.faces.end()) return it->second;
    FT_Face f = nullptr;
    if (!e.lib || FT_New_Face(e.lib, r.file.c_str(), r.index, &f) != 0) return nullptr;
    if (!FT_IS_SCALABLE(f)) {
        FT_Done_Face(f);
        return nullptr;
    }
    FT_Select_Charmap(f, FT_ENCODING_UNICODE);
    e.faces[key] = f;
    return f;
}

}  // namespace

// Locks the engine mutex; recursive, so a holder may call create_font or font::get again.
std::unique_lock<std::recursive_mutex> text_lock() { return std::unique_lock<std::recursive_mutex>(E().m); }

// Fills cps and starts in step, one entry per code point. Example: units D83D DE00 give 0x10000 +
// (0x3D << 10) + 0x200 = 0x1F600 with start 0; a lone surrogate becomes U+FFFD and advances one
// unit.
void decode_units(const char16_t* text, int count, std::vector<char32_t>& cps, std::vector<int>& starts) {
    cps.clear();
    starts.clear();
    if (!text || count <= 0) return;
    for (int i = 0; i < count;) {
        starts.push_back(i);
        char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            cps.push_back(0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            i += 2;
        } else {
            cps.push_back((c >= 0xD800 && c <= 0xDFFF) ? 0xFFFD : c);
            i += 1;
        }
    }
}

// Returns null for an injected fault, a height outside 1 to 512, a failed resolution, a face that
// cannot be opened or a size that cannot be set.
font_handle create_font(const font_desc& d) {
    if (take_fault(fault::create_font)) return nullptr;
    if (d.height < 1 || d.height > 512) return nullptr;
    auto lock = text_lock();
    engine& e = E();
    // Weights of 600 and above count as bold, and the cache key buckets them all to 700, so
    // weights 600 and 900 share one resolution.
    bool bold = d.weight >= 600;
    std::string family = to_utf8(d.face);
    auto rkey = std::make_tuple(family, d.weight >= 600 ? 700 : 400, d.italic, false);
    resolved r;
    auto rit = e.resolutions.find(rkey);
    if (rit != e.resolutions.end()) {
        r = rit->second;
    } else {
        if (!resolve(family, bold, d.italic, r)) return nullptr;
        e.resolutions[rkey] = r;
    }
    FT_Face face = open_face(r);
    if (!face) return nullptr;
    // Emboldening is synthesised only when bold was asked for and the resolved face is not already
    // bold.
    bool embolden = bold && !r.bold_face;
    auto skey = std::make_tuple(r.file, r.index, d.height, embolden);
    std::shared_ptr<sized_face> sf = e.sizes[skey];
    if (!sf) {
        sf = std::make_shared<sized_face>();
        sf->face = face;
        sf->embolden = embolden;
        if (FT_New_Size(face, &sf->size) != 0) {
            sf->size = nullptr;
            return nullptr;
        }
        // The size must be active on the shared face for FT_Request_Size to apply to it.
        FT_Activate_Size(sf->size);
        FT_Size_RequestRec req{};
        req.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
        // REAL_DIM asks that ascender plus descender span height pixels; the value is in 26.6
        // fixed point, hence the factor 64.
        req.height = static_cast<FT_Long>(d.height) * 64;
        if (FT_Request_Size(face, &req) != 0) return nullptr;
        e.sizes[skey] = sf;
    }
    // Activated again because a cached size may not be the one currently active on the shared
    // face.
    FT_Activate_Size(sf->size);
    double asc = sf->size->metrics.ascender / 64.0;
    double desc = -sf->size->metrics.descender / 64.0;
    // Scales the ascent so ascent and descent fill exactly the requested height: ascender 12 and
    // descender 4 at height 16 give 16 * 12 / 16 = 12. With no usable metrics the whole height is
    // ascent.
    int ascent = (asc + desc) > 0 ? static_cast<int>(std::lround(d.height * asc / (asc + desc))) : d.height;
    return std::make_shared<font>(sf, d.height, ascent, bold, r.family, r.file);
}

std::string font_family(const font_handle& f) { return f ? f->family() : std::string(); }
std::string font_file(const font_handle& f) { return f ? f->file() : std::string(); }

// Returns the cached glyph or loads, optionally emboldens and renders it; only 8-bit gray bitmaps
// are copied, so any other result leaves an advance with empty coverage, and a load failure leaves
// an all-zero glyph.
const font::glyph& font::get(char32_t cp) {
    auto lock = text_lock();
    auto it = sf_->glyphs.find(cp);
    if (it != sf_->glyphs.end()) return it->second;
    glyph g;
    FT_Face face = sf_->face;
    FT_Activate_Size(sf_->size);
    FT_UInt index = FT_Get_Char_Index(face, cp);
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) == 0) {
        FT_GlyphSlot slot = face->glyph;
        if (sf_->embolden && slot->format == FT_GLYPH_FORMAT_OUTLINE) FT_GlyphSlot_Embolden(slot);
        // Rounds the 26.6 advance to whole pixels: 870 gives (870 + 32) >> 6 = 14.
        g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0 && slot->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
            const FT_Bitmap& bm = slot->bitmap;
            g.width = static_cast<int>(bm.width);
            g.rows = static_cast<int>(bm.rows);
            g.left = slot->bitmap_left;
            g.top = slot->bitmap_top;
            g.coverage.resize(static_cast<size_t>(g.width) * g.rows);
            for (int y = 0; y < g.rows; ++y) {
                // Rows are pitch bytes apart in FreeType's buffer; only width bytes of each are
                // kept, packing the coverage tightly.
                const uint8_t* src = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
                std::copy_n(src, g.width, g.coverage.data() + static_cast<size_t>(y) * g.width);
            }
        }
    }
    // References to unordered_map elements survive later insertions, so the returned reference
    // stays valid as the cache grows.
    return sf_->glyphs.emplace(cp, std::move(g)).first->second;
}

}  // namespace plat
