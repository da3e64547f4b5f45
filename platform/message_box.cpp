#include "platform/message_box.h"

#include <algorithm>

#include "platform/bitmap.h"
#include "platform/frame_style.h"
#include "platform/window.h"

namespace plat {
namespace {

// The About dialog's face (the program's dialog resource), so that both
// speak in one voice.
const std::u16string kFace = u"MS Sans Serif";
constexpr char16_t kEllipsis[] = u"…";

// Between the frame's edges (its border included) and what is inside.
constexpr int kPad = 12;
constexpr int kIconPixels = 32, kIconGap = 12;
constexpr int kButtonGap = 5, kButtonLabelRoom = 12;
constexpr int kMinBoxWidth = 200;
// The title keeps this much clear of the first button.
constexpr int kTitleRoom = 4;
// Tried in turn when the lines are too many at the comfortable width.
constexpr int kWidenStep = 40;

constexpr uint32_t kErrorDisc = 0xD83B3B, kInfoDisc = 0x2A6ED3, kIconMark = 0xFFFFFF;

class measure {
public:
    explicit measure(device_context& dc) : dc_(dc) {}
    int width(std::u16string_view s) const {
        int w = 0;
        dc_.text_extent(s.data(), static_cast<int>(s.size()), 0, nullptr, &w, nullptr);
        return w;
    }
    // Leading units of s that fit in max_width (whole characters).
    size_t fit(std::u16string_view s, int max_width) const {
        int n = 0;
        dc_.text_extent(s.data(), static_cast<int>(s.size()), max_width, &n, nullptr, nullptr);
        return static_cast<size_t>(n);
    }

private:
    device_context& dc_;
};

bool is_high_surrogate(char16_t c) { return c >= 0xD800 && c < 0xDC00; }

// The units of s that can matter for a line of width pixels: every
// character is at least a pixel wide, so a long text is never measured whole.
std::u16string_view line_room(std::u16string_view s, int width) {
    size_t cap = static_cast<size_t>(width) + 1;
    if (cap < s.size() && is_high_surrogate(s[cap - 1])) ++cap;
    return s.substr(0, std::min(cap, s.size()));
}

// One paragraph (no "\n" in it) as lines of at most width pixels, until
// there are more than limit lines.
void wrap_paragraph(const measure& m, std::u16string_view p, int width, size_t limit,
                    std::vector<message_box_line>& out) {
    if (p.empty()) {
        out.push_back({});
        return;
    }
    size_t pos = 0;
    while (pos < p.size() && out.size() <= limit) {
        const std::u16string_view rest = p.substr(pos);
        const std::u16string_view room = line_room(rest, width);
        const size_t n = m.fit(room, width);
        if (n == rest.size()) {
            out.push_back({std::u16string(rest), {}});
            return;
        }
        size_t end = 0, next = 0;
        // The last run of spaces that begins within what fits; the line before it is not empty.
        for (size_t s = n; s >= 1 && !end; --s) {
            if (rest[s] == u' ' && rest[s - 1] != u' ') {
                end = s;
                next = s;
                while (next < rest.size() && rest[next] == u' ') ++next;
            }
        }
        // A word too long for any line (a path) is broken after its last "/"
        // that fits; when one follows the space, it starts on this line.
        const size_t word = next;
        const std::u16string_view word_room = line_room(rest.substr(word, rest.find(u' ', word) - word), width);
        if (!end || m.fit(word_room, width) < word_room.size()) {
            for (size_t s = n; s > word; --s) {
                if (rest[s - 1] == u'/') {
                    end = next = s;
                    break;
                }
            }
        }
        // Nothing to break at: between characters (at least one, however wide).
        if (!end) end = next = n ? n : (is_high_surrogate(rest[0]) && rest.size() > 1 ? 2 : 1);
        out.push_back({std::u16string(rest.substr(0, end)), std::u16string(rest.substr(end, next - end))});
        pos += next;
    }
}

// The text's lines at width pixels; when they are more than limit, only the
// first limit + 1 of them.
std::vector<message_box_line> wrap(const measure& m, std::u16string_view text, int width, size_t limit) {
    std::vector<message_box_line> lines;
    size_t start = 0;
    while (lines.size() <= limit) {
        const size_t nl = text.find(u'\n', start);
        size_t stop = nl == std::u16string_view::npos ? text.size() : nl;
        const bool crlf = nl != std::u16string_view::npos && stop > start && text[stop - 1] == u'\r';
        if (crlf) --stop;
        wrap_paragraph(m, text.substr(start, stop - start), width, limit, lines);
        if (nl == std::u16string_view::npos) break;
        lines.back().dropped += crlf ? u"\r\n" : u"\n";
        start = nl + 1;
    }
    return lines;
}

// s cut to fit width with "…" at its end (s itself when it fits).
std::u16string with_ellipsis(const measure& m, std::u16string s, int width) {
    if (m.width(s) <= width) return s;
    const int room = std::max(width - m.width(kEllipsis), 0);
    size_t n = m.fit(s, room);
    while (n > 0 && s[n - 1] == u' ') --n;
    return s.substr(0, n) + kEllipsis;
}

// Source-over of rgb where inside(u, v) holds, u and v running 0-1 across
// r, at 4 x 4 samples a pixel for smooth edges.
template <class Inside>
void fill_shape(dib_section& d, const irect& r, uint32_t rgb, Inside inside) {
    constexpr int kSamples = 4;
    for (int y = std::max(r.top, 0); y < std::min(r.bottom, d.height()); ++y) {
        uint32_t* row = d.row32(y);
        for (int x = std::max(r.left, 0); x < std::min(r.right, d.width()); ++x) {
            int hits = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const double u = (x - r.left + (sx + 0.5) / kSamples) / r.width();
                    const double v = (y - r.top + (sy + 0.5) / kSamples) / r.height();
                    hits += inside(u, v);
                }
            }
            if (!hits) continue;
            const uint32_t a = static_cast<uint32_t>(hits * 255 / (kSamples * kSamples));
            auto mix = [a](uint32_t dst, uint32_t src) {
                return (dst * (255 - a) + src * a + 127) / 255;
            };
            const uint32_t dp = row[x];
            row[x] = pack_argb(0xFF, mix(get_r(dp), (rgb >> 16) & 0xFF), mix(get_g(dp), (rgb >> 8) & 0xFF),
                               mix(get_b(dp), rgb & 0xFF));
        }
    }
}

bool in_disc(double u, double v, double cu, double cv, double radius) {
    return (u - cu) * (u - cu) + (v - cv) * (v - cv) < radius * radius;
}

// A red disc with a white cross, or a blue one with a white "i".
void paint_icon(dib_section& d, const irect& r, bool error) {
    fill_shape(d, r, error ? kErrorDisc : kInfoDisc, [](double u, double v) { return in_disc(u, v, 0.5, 0.5, 0.47); });
    if (error) {
        fill_shape(d, r, kIconMark, [](double u, double v) {
            const double x = u - 0.5, y = v - 0.5;
            if (std::max(x < 0 ? -x : x, y < 0 ? -y : y) > 0.22) return false;
            const double a = x - y, b = x + y;
            return (a < 0 ? -a : a) < 0.1 || (b < 0 ? -b : b) < 0.1;
        });
    } else {
        fill_shape(d, r, kIconMark, [](double u, double v) {
            const double x = u - 0.5;
            return in_disc(u, v, 0.5, 0.27, 0.075) || ((x < 0 ? -x : x) < 0.065 && v > 0.41 && v < 0.77);
        });
    }
}

}  // namespace

int message_box_layout::button_at(int x, int y) const {
    if (ok.contains(x, y)) return id_ok;
    if (cancel.contains(x, y)) return id_cancel;
    return 0;
}

message_box_layout lay_out_message_box(std::u16string_view text, std::u16string_view caption, uint32_t flags,
                                       const irect& display, const std::optional<irect>& owner) {
    message_box_layout l;
    l.flags = flags;
    auto screen = device_context::for_screen();
    device_context& dc = *screen;
    const measure m(dc);

    // The caption bar: OK at its right, Cancel beside it, the title before them.
    dc.select_font(frame_font(kFace, kCaptionTitlePixels, 700));
    const bool with_cancel = (flags & mb_ok_cancel) != 0;
    const int cancel_width = with_cancel ? std::max(kCaptionButtonWidth, m.width(u"Cancel") + kButtonLabelRoom) : 0;
    const int buttons = kCaptionButtonMargin + kCaptionButtonWidth + (with_cancel ? kButtonGap + cancel_width : 0);
    const int caption_width = m.width(caption);
    const int caption_needs = kCaptionTitleLeft + caption_width + kTitleRoom + buttons;

    const bool with_icon = (flags & (mb_icon_error | mb_icon_info)) != 0;
    const int text_left = with_icon ? kPad + kIconPixels + kIconGap : kPad;
    const int chrome_width = text_left + kPad;
    const int chrome_height = kDialogCaptionPixels + 2 * kPad;
    const int max_box_width = std::max(display.width() - 2 * kMessageBoxScreenMargin, chrome_width + 1);
    const int max_box_height = std::max(display.height() - 2 * kMessageBoxScreenMargin, chrome_height + 1);
    const int max_text_width = max_box_width - chrome_width;

    // The comfortable width first, then wider up to what the display allows,
    // then the same in smaller fonts; cut only when nothing holds it.
    size_t max_lines = 1;
    bool placed = false;
    for (int px = kMessageBoxFontPixels; px >= kMessageBoxSmallestFontPixels && !placed; --px) {
        dc.select_font(frame_font(kFace, px, 400));
        l.font_pixels = px;
        l.line_pixels = px + px / 4;
        max_lines = static_cast<size_t>(std::max((max_box_height - chrome_height) / l.line_pixels, 1));
        for (int w = std::min(kMessageBoxTextWidth, max_text_width); !placed; w += kWidenStep) {
            w = std::min(w, max_text_width);
            l.lines = wrap(m, text, w, max_lines);
            placed = l.lines.size() <= max_lines;
            if (w == max_text_width) break;
        }
    }
    if (!placed) {
        // The last try (the smallest font, the widest lines) with the rest cut;
        // the whole text is in the program's log.
        l.lines.resize(max_lines);
        l.lines.back().text = with_ellipsis(m, l.lines.back().text + kEllipsis, max_text_width);
        l.lines.back().dropped.clear();
        l.cut = true;
    }

    int widest = 0;
    for (const message_box_line& ln : l.lines) widest = std::max(widest, m.width(ln.text));
    const int width = std::clamp(std::max({chrome_width + widest, caption_needs, kMinBoxWidth}), 1, max_box_width);
    const int block = static_cast<int>(l.lines.size()) * l.line_pixels;
    const int content = std::max(block, with_icon ? kIconPixels : 0);
    const int height = kDialogCaptionPixels + 2 * kPad + content;

    const int top = kDialogCaptionPixels + kPad;
    l.text = {text_left, top + (content - block) / 2, width - kPad, top + (content - block) / 2 + block};
    if (with_icon) l.icon = {kPad, top, kPad + kIconPixels, top + kIconPixels};
    const int by = (kDialogCaptionPixels - kCaptionButtonHeight) / 2;
    l.ok = {width - kCaptionButtonMargin - kCaptionButtonWidth, by, width - kCaptionButtonMargin,
            by + kCaptionButtonHeight};
    if (with_cancel) {
        l.cancel = {l.ok.left - kButtonGap - cancel_width, by, l.ok.left - kButtonGap, by + kCaptionButtonHeight};
    }

    dc.select_font(frame_font(kFace, kCaptionTitlePixels, 700));
    const int title_right = (with_cancel ? l.cancel.left : l.ok.left) - kTitleRoom;
    l.caption = with_ellipsis(m, std::u16string(caption), title_right - kCaptionTitleLeft);

    // Over the owner (or the display), then onto the display.
    const irect& over = owner && !owner->empty() ? *owner : display;
    const int lo_x = display.left + kMessageBoxScreenMargin, lo_y = display.top + kMessageBoxScreenMargin;
    const int x = std::clamp(over.left + (over.width() - width) / 2, lo_x,
                             std::max(display.right - kMessageBoxScreenMargin - width, lo_x));
    const int y = std::clamp(over.top + (over.height() - height) / 2, lo_y,
                             std::max(display.bottom - kMessageBoxScreenMargin - height, lo_y));
    l.box = {x, y, x + width, y + height};
    return l;
}

dib_handle paint_message_box(const message_box_layout& l, int pressed) {
    dib_handle d = create_dib_section({l.box.width(), -l.box.height(), 32});
    auto screen = device_context::for_screen();
    auto dc = screen && d ? screen->create_compatible() : nullptr;
    if (!dc) return nullptr;
    dc->select_bitmap(d);
    dc->set_bk_mode(bk_transparent);
    const irect frame{0, 0, l.box.width(), l.box.height()};
    paint_frame_chrome(*d, *dc, frame, kDialogCaptionPixels);

    dc->select_font(frame_font(kFace, kCaptionTitlePixels, 700));
    dc->set_text_color(0xFFFFFF);
    const int title_right = (l.cancel.empty() ? l.ok.left : l.cancel.left) - kTitleRoom;
    text_in(*dc, l.caption, {kCaptionTitleLeft, 0, title_right, kDialogCaptionPixels}, false);
    paint_caption_button(*dc, l.ok, u"OK", pressed == id_ok);
    if (!l.cancel.empty()) paint_caption_button(*dc, l.cancel, u"Cancel", pressed == id_cancel);

    if (!l.icon.empty()) paint_icon(*d, l.icon, (l.flags & mb_icon_error) != 0);

    dc->select_font(frame_font(kFace, l.font_pixels, 400));
    dc->set_text_color(kFrameInk);
    for (size_t i = 0; i < l.lines.size(); ++i) {
        const irect cell{l.text.left, l.text.top + static_cast<int>(i) * l.line_pixels, l.text.right,
                         l.text.top + static_cast<int>(i + 1) * l.line_pixels};
        text_in(*dc, l.lines[i].text, cell, false);
    }
    return d;
}

}  // namespace plat
