// Message boxes as both backends lay them out and paint them: the program's
// real texts wrapped to lie wholly on the phone's 720x480 display and on a
// larger one, readable whole, placed over the owner, and what the picture
// shows; the headless backend records the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/frame_style.h"
#include "platform/headless.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/window.h"

namespace {

using namespace plat;

const std::u16string kHome = u"/home/someone-with-a-rather-long-name";
const std::u16string kUnsaved = u"cannot save battery RAM of probe.nes: cannot create the folder " + kHome +
                                u"/Games/AppSave: File exists; a copy is kept in " + kHome +
                                u"/.local/state/lumivex/unsaved/probe.sav";
const std::u16string kRefusedState =
    u"cannot load the state " + kHome + u"/Games/AppSave/probe.ss0: not a usable save state (cut short)";
const std::u16string kLongPath =
    kHome + u"/Games/Nintendo/Collection/Famicom/Japan/1986/Adventure/Translated/SuperLongFolderName/probe.nes";
const std::u16string kHardBreaks = u"cannot read the settings:\n" + kHome + u"/.config/lumivex/settings.dat\n\nthe "
                                   u"defaults are used";

// Every file failure of a long session, one after another: more than the
// comfortable width holds on the phone's display.
std::u16string many_failures() {
    std::u16string t;
    for (int i = 0; i < 16; ++i) t += (t.empty() ? u"" : u" ") + kUnsaved + u";";
    return t;
}

std::u16string joined(const message_box_layout& l) {
    std::u16string t;
    for (const message_box_line& ln : l.lines) t += ln.text + ln.dropped;
    return t;
}

int text_width(const std::u16string& s, int pixels) {
    auto dc = device_context::for_screen();
    // The About dialog's face: the box speaks as it does.
    dc->select_font(frame_font(find_dialog(103)->font_face, pixels, 400));
    int w = 0;
    dc->text_extent(s.data(), static_cast<int>(s.size()), 0, nullptr, &w, nullptr);
    return w;
}

bool only_spaces(const std::u16string& s) { return !s.empty() && s.find_first_not_of(u' ') == std::u16string::npos; }

// Each line fits; the break after it falls at spaces (dropped), at a "\n",
// after a "/", or between characters only in a line with neither.
void expect_readable(const message_box_layout& l, const std::u16string& text) {
    EXPECT_FALSE(l.cut);
    EXPECT_EQ(joined(l), text) << "joined back, the lines are the text";
    for (size_t i = 0; i < l.lines.size(); ++i) {
        const message_box_line& ln = l.lines[i];
        SCOPED_TRACE(testing::Message() << "line " << i);
        EXPECT_LE(text_width(ln.text, l.font_pixels), l.text.width());
        EXPECT_EQ(ln.text.find(u'\n'), std::u16string::npos);
        if (i + 1 == l.lines.size()) continue;
        if (!ln.dropped.empty()) {
            EXPECT_TRUE(only_spaces(ln.dropped) || ln.dropped == u"\n");
        } else if (ln.text.empty() || ln.text.back() != u'/') {
            EXPECT_EQ(ln.text.find_first_of(u" /"), std::u16string::npos) << "a space or a slash was there to break at";
        }
    }
}

void expect_on_display(const irect& box, const irect& display) {
    EXPECT_GE(box.left, display.left + kMessageBoxScreenMargin);
    EXPECT_GE(box.top, display.top + kMessageBoxScreenMargin);
    EXPECT_LE(box.right, display.right - kMessageBoxScreenMargin);
    EXPECT_LE(box.bottom, display.bottom - kMessageBoxScreenMargin);
}

// Within a pixel, in both directions.
void expect_centred(const irect& box, const irect& over) {
    EXPECT_LE(std::abs(box.left + box.right - over.left - over.right), 2);
    EXPECT_LE(std::abs(box.top + box.bottom - over.top - over.bottom), 2);
}

class PlatMessageBox : public ::testing::Test {
protected:
    void SetUp() override { hb = &use_headless(); }
    headless_backend* hb = nullptr;
};

TEST_F(PlatMessageBox, RealTextsWrapReadablyWhollyOnTheDisplayOverTheOwner) {
    struct text_case {
        const char* what;
        std::u16string text;
        uint32_t flags;
        bool comfortable;  // the comfortable width in the dialogs' font holds it
    };
    const std::vector<text_case> texts = {
        {"unsaved copy", kUnsaved, mb_ok | mb_icon_error, true},
        {"refused state", kRefusedState, mb_ok | mb_icon_error, true},
        {"short", u"Can't start game!", mb_ok, true},
        {"a path longer than the box", kLongPath, mb_ok_cancel | mb_icon_info, true},
        {"hard breaks", kHardBreaks, mb_ok | mb_icon_error, true},
        {"many failures", many_failures(), mb_ok | mb_icon_error, false},
    };
    for (const irect display : {irect{0, 0, 720, 480}, irect{0, 0, 1024, 768}}) {
        for (const text_case& c : texts) {
            SCOPED_TRACE(testing::Message() << c.what << " on " << display.width() << "x" << display.height());
            const message_box_layout l = lay_out_message_box(c.text, u"lumivex", c.flags, display, display);
            expect_readable(l, c.text);
            expect_on_display(l.box, display);
            expect_centred(l.box, display);
            EXPECT_TRUE(l.text.right <= l.box.width() && l.text.bottom <= l.box.height());
            if (c.comfortable) {
                EXPECT_EQ(l.font_pixels, kMessageBoxFontPixels);
                EXPECT_LE(l.text.width(), kMessageBoxTextWidth) << "the comfortable width holds it";
            }
        }
    }

    // The unsaved copy on the phone: a few lines in the dialogs' font.
    const irect phone{0, 0, 720, 480};
    const message_box_layout unsaved = lay_out_message_box(kUnsaved, u"lumivex", mb_ok | mb_icon_error, phone, phone);
    EXPECT_GE(unsaved.lines.size(), 3u);
    EXPECT_LE(unsaved.lines.size(), 5u);
    EXPECT_EQ(lay_out_message_box(u"Can't start game!", u"Error", mb_ok, phone, phone).lines.size(), 1u);
    EXPECT_EQ(lay_out_message_box(kHardBreaks, u"lumivex", mb_ok, {0, 0, 1024, 768}, std::nullopt).lines.size(), 4u)
        << "three breaks, one of them an empty line";

    // Too many lines at the comfortable width: wider first, then a smaller font.
    const message_box_layout many = lay_out_message_box(many_failures(), u"lumivex", mb_ok, phone, phone);
    EXPECT_TRUE(many.text.width() > kMessageBoxTextWidth || many.font_pixels < kMessageBoxFontPixels);
    EXPECT_GE(many.font_pixels, kMessageBoxSmallestFontPixels);
}

TEST_F(PlatMessageBox, ATextNoFontHoldsIsCutWithAnEllipsisOnTheDisplay) {
    std::u16string huge;
    while (huge.size() < 20000) huge += kUnsaved + u" ";
    const irect phone{0, 0, 720, 480};
    const message_box_layout l = lay_out_message_box(huge, u"lumivex", mb_ok | mb_icon_error, phone, phone);
    EXPECT_TRUE(l.cut);
    EXPECT_EQ(l.font_pixels, kMessageBoxSmallestFontPixels);
    expect_on_display(l.box, phone);
    ASSERT_FALSE(l.lines.empty());
    const std::u16string& last = l.lines.back().text;
    ASSERT_GE(last.size(), 1u);
    EXPECT_EQ(last.back(), u'…');
    for (const message_box_line& ln : l.lines) EXPECT_LE(text_width(ln.text, l.font_pixels), l.text.width());
    const std::u16string shown = joined(l);
    EXPECT_EQ(huge.compare(0, shown.size() - 1, shown, 0, shown.size() - 1), 0) << "what shows is the text's start";
}

TEST_F(PlatMessageBox, PlacedOverTheOwnerThenMovedOntoTheDisplay) {
    const irect screen{0, 0, 1024, 768};
    auto place = [&](const std::optional<irect>& owner, const irect& display) {
        return lay_out_message_box(kUnsaved, u"lumivex", mb_ok | mb_icon_error, display, owner).box;
    };
    // The program's 720x480 window in the middle of a larger screen.
    const irect window{152, 144, 872, 624};
    expect_centred(place(window, screen), window);
    // No owner: over the display, also one that does not start at the origin.
    const irect second{1024, 0, 2048, 768};
    const irect alone = place(std::nullopt, second);
    expect_centred(alone, second);
    expect_on_display(alone, second);
    // An owner partly off the screen, on each side: the box comes wholly on.
    for (const irect owner : {irect{-500, 100, 220, 580}, irect{700, 500, 1420, 980}, irect{100, -400, 820, 80}}) {
        const irect box = place(owner, screen);
        expect_on_display(box, screen);
        // Moved only as far as needed: still as near the owner's middle as the display allows.
        const int want_x = std::clamp((owner.left + owner.right - box.width()) / 2, kMessageBoxScreenMargin,
                                      screen.right - kMessageBoxScreenMargin - box.width());
        EXPECT_LE(std::abs(box.left - want_x), 1);
    }
}

uint32_t rgb_at(const dib_section& d, int x, int y) {
    return static_cast<const uint32_t*>(d.pixels())[static_cast<size_t>(y) * (d.stride() / 4) + x] & 0xFFFFFF;
}

int count_in(const dib_section& d, const irect& r, bool (*pick)(uint32_t)) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) n += pick(rgb_at(d, x, y));
    return n;
}

int ch(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }
bool light(uint32_t c) { return ch(c, 16) > 0xE0 && ch(c, 8) > 0xE0 && ch(c, 0) > 0xE0; }
bool dark(uint32_t c) { return ch(c, 16) < 0x60 && ch(c, 8) < 0x60 && ch(c, 0) < 0x60; }
bool red(uint32_t c) { return ch(c, 16) > 0xB0 && ch(c, 8) < 0x70 && ch(c, 0) < 0x70; }
bool blue(uint32_t c) { return ch(c, 0) > 0xB0 && ch(c, 16) < 0x60; }

TEST_F(PlatMessageBox, ThePictureShowsCaptionButtonsIconAndTextWhereTheLayoutSays) {
    const irect phone{0, 0, 720, 480};
    struct icon_case {
        uint32_t flags;
        bool (*disc)(uint32_t);  // the icon's colour, or none
    };
    for (const icon_case c : {icon_case{mb_ok | mb_icon_error, red}, icon_case{mb_ok_cancel | mb_icon_info, blue},
                              icon_case{mb_ok, nullptr}}) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags);
        const message_box_layout l = lay_out_message_box(kRefusedState, u"lumivex", c.flags, phone, phone);
        dib_handle d = paint_message_box(l);
        ASSERT_TRUE(d);
        ASSERT_EQ(d->width(), l.box.width());
        ASSERT_EQ(d->height(), l.box.height());

        // The caption bar's accent blue with the title in white before the buttons.
        const uint32_t bar = rgb_at(*d, 4, 3);
        EXPECT_GT(bar & 0xFF, (bar >> 16) & 0xFF);
        const int first_button = l.cancel.empty() ? l.ok.left : l.cancel.left;
        EXPECT_GT(count_in(*d, {kCaptionTitleLeft, 2, first_button - 4, kDialogCaptionPixels - 2}, light), 40);
        // OK at the bar's right, a light face with its dark label; Cancel beside it when asked for.
        EXPECT_GT(l.ok.left, l.box.width() / 2);
        EXPECT_LT(l.ok.bottom, kDialogCaptionPixels);
        EXPECT_TRUE(light(rgb_at(*d, l.ok.left + 2, l.ok.top + 2)));
        EXPECT_GT(count_in(*d, l.ok, dark), 15);
        EXPECT_EQ(l.button_at((l.ok.left + l.ok.right) / 2, (l.ok.top + l.ok.bottom) / 2), id_ok);
        if (c.flags & mb_ok_cancel) {
            ASSERT_FALSE(l.cancel.empty());
            EXPECT_LT(l.cancel.right, l.ok.left);
            EXPECT_GT(count_in(*d, l.cancel, dark), 30);
            EXPECT_EQ(l.button_at((l.cancel.left + l.cancel.right) / 2, l.cancel.top + 2), id_cancel);
        } else {
            EXPECT_TRUE(l.cancel.empty());
        }
        EXPECT_EQ(l.button_at(l.text.left + 2, l.text.top + 2), 0);

        // The icon only when asked for, left of the text.
        const irect left_of_text{1, kDialogCaptionPixels, l.text.left, l.box.height() - 1};
        if (c.disc) {
            EXPECT_LE(l.icon.right, l.text.left);
            EXPECT_GT(count_in(*d, l.icon, c.disc), l.icon.width() * l.icon.height() / 3);
            const int cx = (l.icon.left + l.icon.right) / 2;
            EXPECT_TRUE(c.disc(rgb_at(*d, cx, l.icon.top + l.icon.height() / 10)));
            EXPECT_TRUE(light(rgb_at(*d, cx, (l.icon.top + l.icon.bottom) / 2))) << "its white mark";
        } else {
            EXPECT_TRUE(l.icon.empty());
            EXPECT_EQ(count_in(*d, left_of_text, red) + count_in(*d, left_of_text, blue) +
                          count_in(*d, left_of_text, dark),
                      0);
        }
        // Ink on every line, and none right of the text's area.
        for (size_t i = 0; i < l.lines.size(); ++i) {
            const int top = l.text.top + static_cast<int>(i) * l.line_pixels;
            EXPECT_GT(count_in(*d, {l.text.left, top, l.text.right, top + l.line_pixels}, dark), 20) << "line " << i;
        }
        EXPECT_EQ(count_in(*d, {l.text.right, kDialogCaptionPixels + 1, l.box.width() - 1, l.box.height() - 1}, dark),
                  0);
    }

    // Held down, the button's face darkens.
    const message_box_layout l = lay_out_message_box(u"Can't start game!", u"Error", mb_ok, phone, phone);
    EXPECT_FALSE(light(rgb_at(*paint_message_box(l, id_ok), l.ok.left + 2, l.ok.top + 2)));
}

TEST_F(PlatMessageBox, TheHeadlessBackendRecordsTheBoxOnItsDisplayOverTheMainWindow) {
    hb->set_display(1024, 768);
    window_class wc;
    wc.name = u"LUMIVEX";
    wc.proc = default_window_proc;
    ASSERT_TRUE(register_window_class(wc));
    const window_handle w = create_window(u"LUMIVEX", u"lumivex", true);
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(move_window(w, 100, 50, 720, 480, false));

    EXPECT_EQ(message_box(w, kUnsaved, u"lumivex", mb_ok | mb_icon_error), id_ok);
    show_window(w, false);
    EXPECT_EQ(message_box(w, kRefusedState, u"lumivex", mb_ok), id_ok);
    ASSERT_EQ(hb->message_boxes().size(), 2u);

    const auto& over = hb->message_boxes()[0];
    EXPECT_EQ(over.layout.box, lay_out_message_box(kUnsaved, u"lumivex", mb_ok | mb_icon_error, {0, 0, 1024, 768},
                                                   irect{100, 50, 820, 530})
                                   .box);
    expect_centred(over.layout.box, {100, 50, 820, 530});
    EXPECT_EQ(joined(over.layout), kUnsaved);
    ASSERT_TRUE(over.picture);
    EXPECT_EQ(over.picture->bits_per_pixel(), 32);
    EXPECT_EQ(over.picture->width(), over.layout.box.width());
    // A hidden owner: over the display.
    expect_centred(hb->message_boxes()[1].layout.box, {0, 0, 1024, 768});
}

}  // namespace
