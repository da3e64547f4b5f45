/*
 * Builds every skin image from one table of controls and a set of drawing routines over distance
 * shapes: functions of a point that are negative inside. draw_image picks a routine by file name,
 * and each routine fills shapes onto an image in a fixed order, relying on later fills covering
 * earlier ones. controls() supplies the rectangles, shapes, glyphs and labels for the visible
 * control strip and A/B pad, and also for draw_hit_map. Both uses build each key's shape through
 * control_face, so a visible key face and its hit-map region come from the same distance function.
 * The tables are function-local statics, built on first call and returned by reference.
 */
#include "tools/skin_gen/skins.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace skin {

namespace {

// One over the square root of two; multiplying a diagonal half-plane expression by it turns the
// value into the true perpendicular distance from that diagonal.
constexpr float k_root_half = 0.70710678f;

// The cross of the eight-way pad: a vertical and a horizontal bar whose
// outer ends are rounded; the arms meet on the diagonals through its centre.
constexpr float k_pad_cx = 104.5f, k_pad_cy = 369.5f;
// Equals the up and down arms' hit rectangles joined, in rect_of's form: x 74 to 134 inclusive
// becomes 74 to 135, and y 278 to 460 becomes 278 to 461. Its centre x, (74 + 135) / 2 = 104.5, is
// k_pad_cx.
const box k_pad_vertical{74, 278, 135, 461};
// Joins the left and right arms' rectangles the same way; its centre y, (339 + 400) / 2 = 369.5,
// is k_pad_cy.
const box k_pad_horizontal{19, 339, 189, 400};
constexpr float k_pad_radius = 12;

// The union of the two bars; control_face intersects it with a wedge to cut out each arm, and
// draw_control_strip paints the whole cross as one raised key.
sdf pad_cross() {
    return unite(rounded_box(k_pad_vertical, k_pad_radius), rounded_box(k_pad_horizontal, k_pad_radius));
}

// Inside when the point lies in the quarter of the plane around the pad's
// centre that belongs to `g` (one of up, down, left, right).
sdf pad_wedge(glyph g) {
    // The lambda captures g by value, so the returned shape stays valid after pad_wedge returns.
    return [g](float x, float y) {
        // dx and dy are measured from the cross's centre with y growing downwards, so "up" means
        // negative dy.
        float dx = x - k_pad_cx, dy = y - k_pad_cy;
        switch (g) {
        // Inside only when both dx + dy <= 0 and dy - dx <= 0, that is dy <= -|dx|. For example
        // (104.5, 300) gives dx 0, dy -69.5 and a value of about -49.1, which is inside; (150,
        // 369.5) gives 45.5 * 0.707, which is outside.
        case glyph::up: return std::max(dx + dy, dy - dx) * k_root_half;
        case glyph::down: return std::max(dx - dy, -dx - dy) * k_root_half;
        case glyph::left: return std::max(dx + dy, dx - dy) * k_root_half;
        case glyph::right: return std::max(dy - dx, -dx - dy) * k_root_half;
        // Other glyphs have no wedge; a huge positive value keeps every point outside, so an
        // intersection with it is empty.
        default: return 1e9f;
        }
    };
}

// Turns the inclusive integer hit rectangle into a half-open float box by adding 1 to right and
// bottom, so every pixel centre (x + 0.5, y + 0.5) of the rectangle lies inside the box.
box rect_of(const control_def& c) {
    return {static_cast<float>(c.left), static_cast<float>(c.top), static_cast<float>(c.right + 1),
            static_cast<float>(c.bottom + 1)};
}

sdf everywhere() {
    // A huge negative distance counts every point as inside, so a fill with it covers the whole
    // image.
    return [](float, float) { return -1e9f; };
}

// Palette of the dark theme.
const rgba k_ink = hex(0xE9ECF2);
const rgba k_ink_dim = hex(0x9AA2B1);
const rgba k_accent = hex(0x3D8EF0);
const rgba k_accent_deep = hex(0x2568C9);
const rgba k_exit_red = hex(0xFF6B6B);

// A raised key: soft shadow, vertical gradient face, light top rim and a
// dark outline.
void raised(image& img, const sdf& face, const box& b, rgba top, rgba bottom, float lift = 2.0f) {
    // The shadow goes first, so the face drawn next covers all of it except the part that sticks
    // out below; lift sets how far down it sticks out.
    img.fill(offset(face, 0, lift + 0.5f), hex(0x000000, 0.55f), 5.0f);
    img.fill(face, vertical(b.y0, top, b.y1, bottom));
    // The face minus a copy moved 1.5 down leaves a thin band along the upper edge, which is
    // tinted white; the next line does the same with the copy moved up, leaving the lower edge,
    // which is tinted black.
    img.fill(subtract(face, offset(face, 0, 1.5f)), hex(0xFFFFFF, 0.16f));
    img.fill(subtract(face, offset(face, 0, -1.5f)), hex(0x000000, 0.28f));
    // The outline goes last so that neither the rim nor the gradient covers it.
    img.fill(outline(face, 1.0f), hex(0x06070A, 0.85f));
}

void triangle(image& img, float cx, float cy, float size, float angle, rgba c) {
    // An isosceles arrowhead pointing along `angle` (radians, 0 = right).
    const float ca = std::cos(angle), sa = std::sin(angle);
    // Rotates the local point (fx, fy) by angle and moves it to (cx, cy); with y pointing down,
    // positive angles turn clockwise on screen.
    auto at = [&](float fx, float fy) {
        return std::pair<float, float>{cx + fx * ca - fy * sa, cy + fx * sa + fy * ca};
    };
    // With size 15, h is 7.5: the tip sits 7.5 ahead of the centre, and the base sits 5.25 behind
    // it and spans 7.125 to each side.
    float h = size * 0.5f;
    img.fill(polygon({at(h, 0), at(-h * 0.7f, -h * 0.95f), at(-h * 0.7f, h * 0.95f)}), c);
}

// Angles follow the screen's downward y axis, so pi / 2 points down and -pi / 2 points up; the
// values agree with triangle's rotation.
float angle_of(glyph g) {
    const float pi = 3.14159265f;
    switch (g) {
    case glyph::right: return 0;
    case glyph::down_right: return pi * 0.25f;
    case glyph::down: return pi * 0.5f;
    case glyph::down_left: return pi * 0.75f;
    case glyph::left: return pi;
    case glyph::up_left: return -pi * 0.75f;
    case glyph::up: return -pi * 0.5f;
    case glyph::up_right: return -pi * 0.25f;
    // Glyphs with no direction get 0, which points right.
    default: return 0;
    }
}

bool is_arm(glyph g) { return g == glyph::up || g == glyph::down || g == glyph::left || g == glyph::right; }

void draw_glyph(image& img, glyph g, float cx, float cy, rgba c) {
    const float pi = 3.14159265f;
    switch (g) {
    case glyph::power:
        img.fill(arc(cx, cy + 1, 7.5f, 2.4f, -pi * 0.5f, 0.72f), c);
        img.fill(segment(cx, cy - 8, cx, cy - 0.5f, 2.4f), c);
        break;
    case glyph::menu:
        for (int i = -1; i <= 1; ++i) img.fill(segment(cx - 7, cy + i * 5.5f, cx + 7, cy + i * 5.5f, 2.2f), c);
        break;
    case glyph::reset: {
        // A circular arrow turning clockwise, open at the top right.
        img.fill(arc(cx, cy, 6.5f, 2.2f, -pi * 0.25f, 0.55f), c);
        // The arrowhead goes at radius 6.5 and angle -pi / 4 - 0.55 (about -1.34 rad), the same
        // angle pair that was passed to arc, so the head lands on the arc; the small nudge and the
        // 0.15 rad tilt offset it slightly from that point.
        float ex = cx + 6.5f * std::cos(-pi * 0.25f - 0.55f), ey = cy + 6.5f * std::sin(-pi * 0.25f - 0.55f);
        triangle(img, ex + 1.0f, ey + 0.2f, 7.0f, 0.15f, c);
        break;
    }
    case glyph::pause:
        img.fill(rounded_box({cx - 5.5f, cy - 6.5f, cx - 1.8f, cy + 6.5f}, 1.0f), c);
        img.fill(rounded_box({cx + 1.8f, cy - 6.5f, cx + 5.5f, cy + 6.5f}, 1.0f), c);
        break;
    case glyph::none: break;
    default:
        // Only up, down, left and right reach here as arrows; the four diagonals fall to the
        // corner wedge.
        if (is_arm(g)) {
            triangle(img, cx, cy, 15.0f, angle_of(g), c);
        } else {
            // A corner wedge, its right angle in the corner it points to.
            const float sx = (g == glyph::up_left || g == glyph::down_left) ? -1.0f : 1.0f;
            // sx and sy are -1 or +1 per axis; for up_left both are -1, which puts the right-angle
            // vertex at (cx - 4.5, cy - 4.5) and the other two vertices at (cx + 6.5, cy - 4.5)
            // and (cx - 4.5, cy + 6.5).
            const float sy = (g == glyph::up_left || g == glyph::up_right) ? -1.0f : 1.0f;
            const float leg = 11, ox = cx + sx * 4.5f, oy = cy + sy * 4.5f;
            img.fill(polygon({{ox, oy}, {ox - sx * leg, oy}, {ox, oy - sy * leg}}), c);
        }
        break;
    }
}

// Menu cell background: a light card, or the accent colour when pressed.
void draw_cell(image& img, int ox, int oy, bool pressed) {
    // The cell spans k_cell_w by k_cell_h pixels from (ox, oy); callers pass multiples of those
    // sizes so that cells tile without gaps.
    const box b{static_cast<float>(ox), static_cast<float>(oy), static_cast<float>(ox + k_cell_w),
                static_cast<float>(oy + k_cell_h)};
    // A radius of 0 makes a plain rectangle; the same trick draws the one-pixel rows and columns
    // below.
    const sdf all = rounded_box(b, 0);
    if (pressed) {
        img.fill(all, vertical(b.y0, hex(0x4A97F2), b.y1, hex(0x2A6ED3)));
    } else {
        img.fill(all, vertical(b.y0, hex(0xF6F7FA), b.y1, hex(0xE2E5EC)));
    }
    auto line = [&](float y, rgba c) { img.fill(rounded_box({b.x0, y, b.x1, y + 1}, 0), c); };
    // The top row is lighter, while the bottom row and both side columns are darker, giving an
    // edge even when the cell is pressed.
    line(b.y0, pressed ? hex(0x7DB4F6) : hex(0xFFFFFF));
    line(b.y1 - 1, pressed ? hex(0x1D55A6) : hex(0xB3B9C6));
    auto column = [&](float x, rgba c) { img.fill(rounded_box({x, b.y0, x + 1, b.y1}, 0), c); };
    column(b.x0, pressed ? hex(0x1D55A6, 0.6f) : hex(0xC4C9D3));
    column(b.x1 - 1, pressed ? hex(0x1D55A6, 0.6f) : hex(0xC4C9D3));
}

// bg is the cell colour under the icon; painting with it cuts holes into a shape already filled,
// such as the folder's slot or the pad's cross and buttons.
void draw_menu_icon(image& img, menu_icon icon, float cx, float cy, rgba c, rgba bg) {
    switch (icon) {
    case menu_icon::open:
        img.fill(rounded_box({cx - 8, cy - 7, cx - 1, cy - 2}, 1.5f), c);
        img.fill(rounded_box({cx - 8, cy - 5, cx + 8, cy + 7}, 2.0f), c);
        img.fill(rounded_box({cx - 6, cy - 2.5f, cx + 6, cy - 1.2f}, 0.5f), bg);
        break;
    case menu_icon::close:
        img.fill(outline(circle(cx, cy, 7.5f), 2.0f), c);
        img.fill(segment(cx - 3.3f, cy - 3.3f, cx + 3.3f, cy + 3.3f, 2.0f), c);
        img.fill(segment(cx + 3.3f, cy - 3.3f, cx - 3.3f, cy + 3.3f, 2.0f), c);
        break;
    case menu_icon::save:
    case menu_icon::load: {
        const bool down = icon == menu_icon::save;
        img.fill(segment(cx - 7.5f, cy + 2.5f, cx - 7.5f, cy + 7, 2.0f), c);
        img.fill(segment(cx - 7.5f, cy + 7, cx + 7.5f, cy + 7, 2.0f), c);
        img.fill(segment(cx + 7.5f, cy + 7, cx + 7.5f, cy + 2.5f, 2.0f), c);
        // Save draws the shaft from cy - 8 to cy + 1 with the head pointing down at cy + 1.5; load
        // draws it from cy - 3 to cy + 4 with the head pointing up at cy - 5.5. 1.5708 is pi / 2.
        img.fill(segment(cx, down ? cy - 8 : cy - 3, cx, down ? cy + 1 : cy + 4, 2.2f), c);
        triangle(img, cx, down ? cy + 1.5f : cy - 5.5f, 8.0f, down ? 1.5708f : -1.5708f, c);
        break;
    }
    case menu_icon::slots:
        for (int i = 0; i < 3; ++i) {
            float y = cy - 7 + i * 5.5f;
            // The three bars fade to alpha 1, 0.75 and 0.5 from top to bottom.
            img.fill(rounded_box({cx - 7.5f, y, cx + 7.5f, y + 3.5f}, 1.2f), with_alpha(c, 1.0f - i * 0.25f));
        }
        break;
    case menu_icon::cartridge:
        // A small game pad: body, cross and two buttons.
        img.fill(rounded_box({cx - 9, cy - 5.5f, cx + 9, cy + 5.5f}, 5.5f), c);
        img.fill(rounded_box({cx - 6.5f, cy - 0.8f, cx - 1.5f, cy + 0.8f}, 0.3f), bg);
        img.fill(rounded_box({cx - 4.8f, cy - 2.5f, cx - 3.2f, cy + 2.5f}, 0.3f), bg);
        img.fill(circle(cx + 3, cy + 1, 1.3f), bg);
        img.fill(circle(cx + 5.8f, cy - 1.2f, 1.3f), bg);
        break;
    case menu_icon::none: break;
    }
}

image draw_menu_strip(const std::vector<menu_item_def>& items, const fonts& f) {
    const int n = static_cast<int>(items.size());
    // Holds one cell per item in each of two rows; the main menu's five items give 1005 x 72,
    // which is the size images() lists for mainmenu.png.
    image img(k_cell_w * n, k_cell_h * 2);
    font label(f.bold, 15);
    const float cap = label.cap_height();
    for (int row = 0; row < 2; ++row) {
        const bool pressed = row == 1;
        const rgba text = pressed ? hex(0xFFFFFF) : hex(0x1C2029);
        const rgba icon = pressed ? hex(0xFFFFFF) : hex(0x4B5468);
        for (int i = 0; i < n; ++i) {
            const int ox = i * k_cell_w, oy = row * k_cell_h;
            draw_cell(img, ox, oy, pressed);
            const float mid = oy + k_cell_h * 0.5f;
            // The background is sampled after draw_cell, at the icon's centre, so draw_menu_icon
            // cuts holes in the right colour for either row.
            const rgba bg = img.get(ox + 13, static_cast<int>(mid));
            draw_menu_icon(img, items[i].icon, ox + 13.0f, mid, icon, bg);
            // A baseline of mid plus half the cap height centres capital letters on the row's
            // middle; round keeps the baseline on a whole pixel. Row 0 has mid 18, row 1 has mid
            // 54.
            label.draw(img, items[i].label, ox + 30.0f, std::round(mid + cap * 0.5f), solid(text));
            if (items[i].opens_list) {
                const float x = ox + k_cell_w - 16.0f;
                const rgba c = pressed ? hex(0xFFFFFF, 0.85f) : hex(0x8A92A3);
                // Two strokes meeting at (x + 2.5, mid) form a chevron pointing right, 16 px in
                // from the cell's right edge.
                img.fill(segment(x - 2.5f, mid - 5, x + 2.5f, mid, 2.0f), c);
                img.fill(segment(x + 2.5f, mid, x - 2.5f, mid + 5, 2.0f), c);
            }
        }
    }
    return img;
}

image draw_control_strip(const fonts& f) {
    // 208 x 480, the size images() lists for control.png; main rejects any other size.
    image img(208, 480);
    img.fill(everywhere(), vertical(0, hex(0x1E2129), 480, hex(0x101216)));
    // The seam towards the picture.
    img.fill(rounded_box({205, 0, 206, 480}, 0), hex(0xFFFFFF, 0.05f));
    // Everything that follows is drawn over the seam or to its left, so the seam stays unbroken.
    img.fill(rounded_box({206, 0, 208, 480}, 0), hex(0x050608));

    font label_small(f.bold, 10);
    font label(f.bold, 12);
    font logo(f.bold, 27);

    // Logo and a speaker grille between the top keys and the system keys.
    logo.draw_centred(img, "lumivex", 104, 94, vertical(82, hex(0xFFFFFF), 104, hex(0x8FD0FF)));
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 9; ++col) {
            // The dots are 9 px apart in rows 6 px apart, and odd rows shift by 4.5 px. Even rows
            // run from x 68 to 68 + 8 * 9 = 140.
            float x = 68 + col * 9.0f + (row % 2) * 4.5f, y = 116 + row * 6.0f;
            // Odd rows drop the ninth dot, which would land at 144.5, so they end at 135.5 inside
            // the even rows' span.
            if (row % 2 && col == 8) continue;
            // A faint light dot 0.6 px lower sits under the dark dot, showing as a lit lower lip.
            img.fill(circle(x, y + 0.6f, 1.7f), hex(0xFFFFFF, 0.05f));
            img.fill(circle(x, y, 1.7f), hex(0x050608, 0.9f));
        }
    }

    // The well that holds the eight-way pad.
    const sdf well = rounded_box({4, 266, 204, 474}, 46);
    img.fill(well, vertical(266, hex(0x0A0B0E), 474, hex(0x16181E)));
    // Tinting the well minus a copy moved down gives a dark upper inner edge; the next line
    // lightens the lower one, so the well looks sunken, the reverse of raised.
    img.fill(subtract(well, offset(well, 0, 2.0f)), hex(0x000000, 0.5f));
    img.fill(subtract(well, offset(well, 0, -1.5f)), hex(0xFFFFFF, 0.06f));

    const sdf cross = pad_cross();
    // The cross goes up as one key before the loop, which then draws only the arrows on its arms;
    // the arms' faces from control_face are used only in the hit map.
    raised(img, cross, {0, 278, 208, 461}, hex(0x3C414D), hex(0x292D36), 3.0f);
    // A shallow dish at the centre, where no direction is pressed.
    img.fill(circle(k_pad_cx, k_pad_cy, 12), vertical(k_pad_cy - 12, hex(0x1F2228), k_pad_cy + 12, hex(0x363B46)));
    // The dish is drawn after the cross so that it sits on top of it.
    img.fill(outline(circle(k_pad_cx, k_pad_cy, 12), 1.0f), hex(0x000000, 0.35f));

    for (const control_def& c : controls()) {
        if (c.on != sheet::control_strip) continue;
        const box b = rect_of(c);
        const sdf face = control_face(c);
        if (is_arm(c.icon)) {
            // Push the arrow towards the arm's outer end.
            float cx = b.cx(), cy = b.cy();
            // For example the up arm's box starts at y 278, so its arrow centre is at 300.
            if (c.icon == glyph::up) cy = b.y0 + 22;
            if (c.icon == glyph::down) cy = b.y1 - 22;
            if (c.icon == glyph::left) cx = b.x0 + 22;
            if (c.icon == glyph::right) cx = b.x1 - 22;
            draw_glyph(img, c.icon, cx, cy, hex(0xC9CFDA));
            // Arms skip the per-id styling below, which would otherwise raise a second face over
            // the cross.
            continue;
        }
        const std::string id = c.id;
        if (id == "menu") {
            raised(img, face, b, hex(0x4B98F4), k_accent_deep);
            draw_glyph(img, glyph::menu, b.x0 + 24, b.cy(), hex(0xFFFFFF));
            // The glyph sits 24 px into the key and the word is centred 57 px in, to the glyph's
            // right.
            label.draw_centred(img, c.label, b.x0 + 57, b.cy(), solid(hex(0xFFFFFF)), 1.0f);
        } else if (id == "exit") {
            raised(img, face, b, hex(0x3A3F4B), hex(0x272B33));
            draw_glyph(img, c.icon, b.cx(), b.cy() - 0.5f, k_exit_red);
        } else if (id == "reset" || id == "pause") {
            raised(img, face, b, hex(0x3A3F4B), hex(0x272B33));
            draw_glyph(img, c.icon, b.cx(), b.y0 + 18, k_ink);
            label_small.draw_centred(img, c.label, b.cx(), b.y1 - 12, solid(k_ink_dim), 1.0f);
        } else if (id == "select" || id == "start") {
            raised(img, face, b, hex(0x30343E), hex(0x22252C));
            // A slim pill above the word, as on the console's own pad.
            img.fill(rounded_box({b.cx() - 13, b.y0 + 13, b.cx() + 13, b.y0 + 19}, 3),
                     id == "start" ? k_accent : hex(0x5A6172));
            label_small.draw_centred(img, c.label, b.cx(), b.y1 - 16, solid(k_ink), 1.0f);
        } else {
            // The four diagonals.
            raised(img, face, b, hex(0x31353F), hex(0x23262D));
            // Any id not named above lands here; in the table only the four diagonals do.
            draw_glyph(img, c.icon, b.cx(), b.cy(), hex(0x9AA2B1));
        }
    }
    // The exit key's word sits under it, clear of the menu key.
    for (const control_def& c : controls()) {
        // This runs after every key is drawn, so no later fill covers the word; the exit key's box
        // ends at y 52, which puts the word's centre at 62.
        if (std::string(c.id) == "exit") {
            label_small.draw_centred(img, c.label, rect_of(c).cx(), rect_of(c).y1 + 10, solid(k_ink_dim), 1.0f);
        }
    }
    return img;
}

image draw_ab_pad(const fonts& f) {
    // 155 x 159 matches ab.png; main keeps this image's alpha.
    image img(155, 159);
    font big(f.bold, 30);
    font small(f.bold, 19);
    for (const control_def& c : controls()) {
        if (c.on != sheet::ab_pad) continue;
        const box b = rect_of(c);
        const sdf face = control_face(c);
        const std::string id = c.id;
        // a gets one ring colour, b another, and any other id, in the table only ab, gets a third.
        const rgba ring = id == "a" ? hex(0xFF5A6A) : id == "b" ? hex(0xFFB547) : hex(0xA98BFF);
        img.fill(offset(face, 0, 2), hex(0x000000, 0.28f), 5.0f);
        // The face is only partly opaque, so the picture under the pad stays visible where the
        // image is shown over it.
        img.fill(face, vertical(b.y0, hex(0x2A2E38, 0.58f), b.y1, hex(0x14161B, 0.66f)));
        // Intersecting the outline with the face keeps only the part of the stroke inside the
        // face, so the ring does not widen the key.
        img.fill(intersect(outline(face, 3.0f), face), with_alpha(ring, 0.9f));
        img.fill(subtract(face, offset(face, 0, 2.0f)), hex(0xFFFFFF, 0.12f));
        (id == "ab" ? small : big).draw_centred(img, c.label, b.cx(), b.cy(), solid(hex(0xFFFFFF, 0.92f)));
    }
    return img;
}

image draw_idle_picture(const fonts& f) {
    // The A/B pad covers (347, 278)-(501, 436) of this picture: nothing is drawn there.
    image img(512, 480);
    // A radial fill across the whole picture; the shape everywhere() makes it cover every pixel.
    img.fill(everywhere(), radial(256, 200, 420, hex(0x202635), hex(0x090B0F)));
    // A faint dot matrix, like an unlit screen.
    for (int y = 8; y < 480; y += 16) {
        for (int x = 8; x < 512; x += 16) {
            // 32 columns by 30 rows of dots, at 8 + 16 * k on each axis.
            img.blend(x, y, hex(0xFFFFFF), 0.035f);
        }
    }

    // Emblem: a game pad in the theme colours, on a soft glow.
    const float ex = 256, ey = 132;
    // A soft glow around the emblem: the accent colour fading to zero alpha at radius 120.
    img.fill(circle(ex, ey, 120), radial(ex, ey, 120, hex(0x3D8EF0, 0.22f), hex(0x3D8EF0, 0.0f)));
    const sdf body = rounded_box({ex - 78, ey - 33, ex + 78, ey + 33}, 33);
    raised(img, body, {ex - 78, ey - 33, ex + 78, ey + 33}, hex(0x3A404E), hex(0x252932), 4.0f);
    // Two crossing rounded bars form the pad's cross; the same pair moved 1 px down is drawn first
    // as a faint highlight.
    const sdf pad = unite(rounded_box({ex - 53, ey - 6, ex - 25, ey + 6}, 2),
                          rounded_box({ex - 45, ey - 14, ex - 33, ey + 14}, 2));
    img.fill(offset(pad, 0, 1), hex(0xFFFFFF, 0.08f));
    img.fill(pad, hex(0x14161B));
    img.fill(circle(ex + 48, ey - 7, 8), vertical(ey - 15, hex(0xFF7683), ey + 1, hex(0xE2404F)));
    img.fill(circle(ex + 30, ey + 9, 8), vertical(ey + 1, hex(0xFFC86A), ey + 17, hex(0xE89A22)));
    img.fill(rounded_box({ex - 14, ey + 12, ex - 2, ey + 17}, 2.5f), hex(0x14161B));
    img.fill(rounded_box({ex + 2, ey + 12, ex + 14, ey + 17}, 2.5f), hex(0x14161B));

    font title(f.bold, 64);
    font subtitle(f.regular, 14);
    // The gradient runs from y 200 to 256, which spans the title's glyphs around the baseline at
    // 228.
    title.draw_centred(img, "lumivex", 256, 228, vertical(200, hex(0xFFFFFF), 256, hex(0x8FD0FF)));
    subtitle.draw_centred(img, "NES EMULATOR", 256, 275, solid(hex(0x7F899B)), 4.0f);

    // The hint sits level with the menu key, pointing at it. Its words hold
    // both with no game and with a paused game, as this picture shows for both.
    font hint(f.regular, 14);
    font hint_bold(f.bold, 14);
    const std::string opens = " opens the game list";
    const std::string resumes = "A tap on the picture resumes a paused game";
    const float line1 = 29.5f, line2 = 50.5f;
    const float text_x = 40;
    // The pill is as wide as the longer of the two lines: the bold word plus the rest of line one,
    // or line two alone.
    const float width = std::max(hint_bold.measure("MENU").advance + hint.measure(opens).advance,
                                 hint.measure(resumes).advance);
    // The pill starts 30 px left of the text, leaving room for the arrow, and ends 16 px past the
    // longer line.
    const sdf pill = rounded_box({10, 13, text_x + width + 16, 67}, 16.5f);
    img.fill(pill, hex(0xFFFFFF, 0.07f));
    img.fill(outline(pill, 1.0f), hex(0xFFFFFF, 0.14f));
    // Angle pi points the arrowhead left.
    triangle(img, 27, line1, 11, 3.14159265f, k_accent);
    const float half_cap = hint.cap_height() * 0.5f;
    // Adding half the cap height centres capital letters on line1 and line2.
    hint_bold.draw(img, "MENU", text_x, line1 + half_cap, solid(hex(0x6FB0FF)));
    // The rest of line one starts where the bold word's advance ends, so the two fonts read as one
    // line.
    hint.draw(img, opens, text_x + hint_bold.measure("MENU").advance, line1 + half_cap, solid(k_ink));
    hint.draw(img, resumes, text_x, line2 + half_cap, solid(hex(0xAEB6C4)));

    font foot(f.regular, 12);
    foot.draw_centred(img, "Put .nes or .zip files in the ROMs folder", 256, 456, solid(hex(0x5F6879)));
    return img;
}

image draw_check(const fonts&) {
    // Opaque, on the exact pixels of a normal cell, so it looks the same
    // whether or not the screen bitmap keeps alpha.
    image cell(k_cell_w, k_cell_h);
    // The cell is drawn normal, not pressed, so the crop matches the cell pixels the check covers.
    draw_cell(cell, 0, 0, false);
    // Crops the 20 x 20 square at (3, 8), since k_check_y = (36 - 20) / 2 = 8.
    image img = cell.crop(k_check_x, k_check_y, k_check_size, k_check_size);
    const rgba c = hex(0x2A7DE1);
    // The two strokes meet at (8.5, 14.5) and form a tick.
    img.fill(segment(4.5f, 10.5f, 8.5f, 14.5f, 2.8f), c);
    img.fill(segment(8.5f, 14.5f, 15.5f, 5.5f, 2.8f), c);
    return img;
}

image draw_disabled(const fonts&) {
    image img(k_cell_w, k_cell_h);
    // A partly transparent veil across the whole cell; main keeps mdisable.png's alpha so that the
    // veil is not written opaque.
    img.fill(everywhere(), hex(0xE9EBF0, 0.72f));
    // Starting at -k_cell_h lets lines that begin left of the cell still cross its lower left
    // part; lines sit 7 px apart.
    for (int i = -k_cell_h; i < k_cell_w; i += 7) {
        // Each line runs from (i, 37) up to (i + 38, -1), one pixel past both edges, so it crosses
        // the full 36 px height.
        img.fill(segment(static_cast<float>(i), k_cell_h + 1.0f, i + k_cell_h + 2.0f, -1.0f, 1.0f),
                 hex(0x8C93A1, 0.16f));
    }
    return img;
}

image draw_rom_item(const fonts&) {
    image img(k_cell_w, k_cell_h * 2);
    for (int row = 0; row < 2; ++row) {
        // Row 0 is the normal cell and row 1 the pressed one, matching the strips from
        // draw_menu_strip.
        draw_cell(img, 0, row * k_cell_h, row == 1);
        const float mid = row * k_cell_h + k_cell_h * 0.5f;
        const rgba bg = img.get(13, static_cast<int>(mid));
        draw_menu_icon(img, menu_icon::cartridge, 13.0f, mid, row == 1 ? hex(0xFFFFFF) : hex(0x4B5468), bg);
    }
    return img;
}

image draw_touch(const fonts&) {
    image img(45, 45);
    const float c = 22.5f;
    // A soft circle of radius 19.5 centred in the 45 x 45 image, its fill running from a brighter
    // centre to a fainter edge.
    img.fill(circle(c, c, 19.5f), radial(c, c, 20, hex(0xFFFFFF, 0.5f), hex(0xBFE3FF, 0.22f)), 2.5f);
    img.fill(outline(circle(c, c, 18.5f), 1.6f), hex(0xFFFFFF, 0.62f));
    return img;
}

// The program's icon: the idle screen's game pad in the theme colours on a
// raised dark key, its corners transparent.
image draw_icon(const fonts&) {
    image img(40, 40);
    // The tile is inset from the 40 x 40 image so that its rounded corners, and the margin around
    // them, stay transparent; main keeps icon.png's alpha.
    const box tile{1.5f, 1.5f, 38.5f, 38.0f};
    const sdf face = rounded_box(tile, 8.5f);
    img.fill(offset(face, 0, 1.0f), hex(0x000000, 0.45f), 2.0f);
    img.fill(face, vertical(tile.y0, hex(0x3A404E), tile.y1, hex(0x17191F)));
    // The glow is drawn over the face and under the rim and outline that follow.
    img.fill(circle(20, 21, 17), radial(20, 21, 17, hex(0x3D8EF0, 0.35f), hex(0x3D8EF0, 0.0f)));
    img.fill(subtract(face, offset(face, 0, 1.2f)), hex(0xFFFFFF, 0.18f));
    img.fill(outline(face, 1.0f), hex(0x06070A, 0.9f));

    const box body{5.5f, 13.5f, 34.5f, 28.5f};
    const sdf pad = rounded_box(body, 7.5f);
    img.fill(offset(pad, 0, 1.0f), hex(0x000000, 0.5f), 1.5f);
    img.fill(pad, vertical(body.y0, hex(0x5AA4F7), body.y1, k_accent_deep));
    img.fill(subtract(pad, offset(pad, 0, 1.0f)), hex(0xFFFFFF, 0.35f));
    // Two crossing bars form the pad's cross, cut in the base colour.
    img.fill(unite(rounded_box({9.0f, 19.4f, 17.0f, 22.6f}, 0.8f), rounded_box({11.4f, 17.0f, 14.6f, 25.0f}, 0.8f)),
             hex(0x14161B));
    img.fill(circle(28.0f, 18.8f, 2.6f), vertical(16.2f, hex(0xFF7683), 21.4f, hex(0xE2404F)));
    img.fill(circle(23.8f, 23.6f, 2.6f), vertical(21.0f, hex(0xFFC86A), 26.2f, hex(0xE89A22)));
    return img;
}

}  // namespace

const std::vector<control_def>& controls() {
    using s = sheet;
    using f = form;
    using g = glyph;
    // Fields in order: id, sheet, inclusive left, top, right and bottom, key colour, shape, corner
    // radius, glyph and label. Every key colour in the table is distinct. Order decides shared
    // pixels: at (80, 345) the centre lies on the diagonal, both the up and left faces give 0, and
    // up wins because it comes first.
    static const std::vector<control_def> table = {
        {"up", s::control_strip, 74, 278, 134, 350, 0xFF0000, f::pad_arm, 0, g::up, nullptr},
        {"down", s::control_strip, 74, 388, 134, 460, 0x0000FF, f::pad_arm, 0, g::down, nullptr},
        {"left", s::control_strip, 19, 339, 91, 399, 0xFFFF00, f::pad_arm, 0, g::left, nullptr},
        {"right", s::control_strip, 116, 339, 188, 399, 0x00FF00, f::pad_arm, 0, g::right, nullptr},
        {"up_left", s::control_strip, 11, 276, 64, 329, 0x009900, f::round, 0, g::up_left, nullptr},
        {"up_right", s::control_strip, 144, 273, 198, 327, 0x000099, f::round, 0, g::up_right, nullptr},
        {"down_left", s::control_strip, 9, 406, 64, 466, 0x990000, f::round, 0, g::down_left, nullptr},
        {"down_right", s::control_strip, 142, 406, 199, 464, 0x999900, f::round, 0, g::down_right, nullptr},
        {"b", s::ab_pad, 0, 85, 73, 158, 0x00FFFF, f::round, 0, g::none, "B"},
        {"a", s::ab_pad, 81, 25, 154, 98, 0xFF00FF, f::round, 0, g::none, "A"},
        {"ab", s::ab_pad, 0, 0, 73, 73, 0x666699, f::round, 0, g::none, "A+B"},
        {"start", s::control_strip, 117, 210, 174, 258, 0x330000, f::rounded, 14, g::none, "START"},
        {"select", s::control_strip, 35, 210, 92, 258, 0x333300, f::rounded, 14, g::none, "SELECT"},
        {"reset", s::control_strip, 35, 142, 92, 190, 0x440000, f::rounded, 12, g::reset, "RESET"},
        {"pause", s::control_strip, 117, 142, 174, 190, 0x444400, f::rounded, 12, g::pause, "PAUSE"},
        {"menu", s::control_strip, 93, 11, 184, 52, 0x550000, f::round, 0, g::menu, "MENU"},
        {"exit", s::control_strip, 19, 15, 55, 51, 0x555500, f::round, 0, g::power, "EXIT"},
    };
    // The table is built once, on first call, and the reference stays valid for the rest of the
    // run.
    return table;
}

sdf control_face(const control_def& c) {
    const box b = rect_of(c);
    const sdf inside_rect = rounded_box(b, 0);
    switch (c.shape) {
    // Half the shorter side: the menu key's box is 92 x 42, giving radius 21 and a stadium, while
    // the exit key's 37 x 37 box gives a circle of radius 18.5.
    case form::round: return rounded_box(b, std::min(b.w(), b.h()) * 0.5f);
    case form::rounded: return rounded_box(b, c.radius);
    // The cross is clipped to this arm's diagonal wedge and then to its hit rectangle, so
    // neighbouring arms meet only along the diagonals.
    case form::pad_arm: return intersect(intersect(pad_cross(), pad_wedge(c.icon)), inside_rect);
    }
    // Reached only for a shape value outside the three listed; the plain hit rectangle is used
    // then.
    return inside_rect;
}

const std::vector<image_def>& images() {
    // main walks this list in order and checks each drawn image against these sizes. ctrlsel.png
    // and absel.png must match control.png and ab.png, because their hit maps share the same
    // control coordinates.
    static const std::vector<image_def> table = {
        {"ab.png", 155, 159},     {"absel.png", 155, 159}, {"control.png", 208, 480},
        {"ctrlsel.png", 208, 480}, {"default.png", 512, 480}, {"hand.png", 45, 45},
        {"icon.png", 40, 40},
        {"mainmenu.png", 1005, 72}, {"mcheck.png", 20, 20},  {"mdisable.png", 201, 36},
        {"menu.png", 201, 72},    {"submenu.png", 1005, 72},
    };
    return table;
}

const std::vector<menu_item_def>& main_menu_items() {
    static const std::vector<menu_item_def> items = {
        {"Open game", menu_icon::open, true},   {"Close game", menu_icon::close, false},
        {"Quick save", menu_icon::save, false}, {"Quick load", menu_icon::load, false},
        {"Choose slot", menu_icon::slots, true},
    };
    // These items fill mainmenu.png; the two that open a list get a chevron.
    return items;
}

const std::vector<menu_item_def>& slot_menu_items() {
    static const std::vector<menu_item_def> items = {
        {"Slot 0", menu_icon::none, false}, {"Slot 1", menu_icon::none, false},
        {"Slot 2", menu_icon::none, false}, {"Slot 3", menu_icon::none, false},
        {"Slot 4", menu_icon::none, false},
    };
    return items;
}

// Hit maps are not drawn here; main builds ctrlsel.png and absel.png with draw_hit_map, and any
// other name not listed throws.
image draw_image(const std::string& file, const fonts& f) {
    if (file == "control.png") return draw_control_strip(f);
    if (file == "ab.png") return draw_ab_pad(f);
    if (file == "default.png") return draw_idle_picture(f);
    if (file == "hand.png") return draw_touch(f);
    if (file == "mainmenu.png") return draw_menu_strip(main_menu_items(), f);
    if (file == "submenu.png") return draw_menu_strip(slot_menu_items(), f);
    if (file == "mcheck.png") return draw_check(f);
    if (file == "mdisable.png") return draw_disabled(f);
    if (file == "menu.png") return draw_rom_item(f);
    if (file == "icon.png") return draw_icon(f);
    throw std::runtime_error("no drawing for " + file);
}

std::vector<std::uint8_t> draw_hit_map(sheet s, int width, int height) {
    // Zero-filled, so a pixel no control claims stays fully transparent black.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * 4, 0);
    for (const control_def& c : controls()) {
        if (c.on != s) continue;
        const sdf face = control_face(c);
        // Walks the inclusive rectangle; any pixel outside the image stops the whole run instead
        // of being clipped.
        for (int y = c.top; y <= c.bottom; ++y) {
            for (int x = c.left; x <= c.right; ++x) {
                if (x < 0 || y < 0 || x >= width || y >= height) {
                    throw std::runtime_error(std::string("control outside its image: ") + c.id);
                }
                std::uint8_t* p = &out[(static_cast<std::size_t>(y) * width + x) * 4];
                // A nonzero alpha means an earlier control already claimed the pixel, so table
                // order wins. Otherwise the pixel is taken only when its centre lies inside the
                // face, that is at a distance <= 0.
                if (p[3] != 0 || face(x + 0.5f, y + 0.5f) > 0) continue;
                // Splits 0xRRGGBB into bytes; for example 0xFF00FF gives 255, 0 and 255.
                p[0] = static_cast<std::uint8_t>(c.key >> 16);
                p[1] = static_cast<std::uint8_t>(c.key >> 8);
                p[2] = static_cast<std::uint8_t>(c.key);
                p[3] = 255;
            }
        }
    }
    return out;
}

}  // namespace skin
