// Skinned menus: layout, pen handling and drawing.
#include "frontend/menu_list.h"

#include <algorithm>

#include "frontend/game_core.h"
#include "frontend/gdi_canvas.h"
#include "platform/text_conv.h"

// Returns the menu to its idle state: nothing pressed, highlighted or visible. A negative count
// becomes 0, which leaves disabled empty. itemHeight is half the strip's height, since the strip
// holds the normal and pressed rows.
void QXmenuList::init(int32_t menuId, int32_t count, const plat::bitmap& itemStrip, const plat::bitmap& overlay,
                      bool noInput, bool isVertical, bool perItem) {
    id = menuId;
    itemCount = std::max(count, 0);
    strip = itemStrip;
    disabledOverlay = overlay;
    inputDisabled = noInput ? 1 : 0;
    vertical = isVertical ? 1 : 0;
    oneImagePerItem = perItem ? 1 : 0;
    disabled.assign(static_cast<size_t>(itemCount), 0);
    // With a shared strip each item gets an equal share of its width: 500 pixels over 5 items
    // gives 100, and any remainder of an uneven division is dropped.
    if (perItem)
        itemWidth = strip.width();
    else
        itemWidth = itemCount > 0 ? strip.width() / itemCount : 0;
    itemHeight = strip.height() / 2;
    pressedItem = -1;
    highlight = 0;
    visible = 0;
}

void QXmenuList::layout(int left, int top) {
    // A vertical menu stacks its items: 5 items 30 high placed at (3, 56) give a rect from top 56
    // down to 206.
    if (vertical)
        rect = {left, top, left + itemWidth, top + itemCount * itemHeight};
    else
        rect = {left, top, left + strip.width(), top + itemHeight};
}

int QXmenuList::itemAt(int x, int y) const {
    if (!rect.contains(x, y)) return -1;
    int item;
    if (vertical) {
        // Guards the division when the strip was empty or the count was 0.
        if (itemHeight <= 0) return -1;
        item = (y - rect.top) / itemHeight;
    } else {
        if (itemWidth <= 0) return -1;
        item = (x - rect.left) / itemWidth;
    }
    // A point inside the rect but past the last item maps to -1.
    return item < itemCount ? item : -1;
}

bool QXmenuList::isDisabled(int item) const {
    return item >= 0 && static_cast<size_t>(item) < disabled.size() && disabled[static_cast<size_t>(item)] != 0;
}

// A press anywhere in the rect is claimed, even off every item or on a disabled one, so it does
// not reach what lies underneath. Only an enabled item becomes pressed.
bool QXmenuList::onPenDown(int x, int y) {
    if (!visible || !rect.contains(x, y)) return false;
    const int item = itemAt(x, y);
    if (item >= 0 && !isDisabled(item)) {
        highlight = 1;
        pressedItem = item;
    }
    // A press on a disabled item is still the menu's.
    return true;
}

// Sliding off the pressed item clears highlight but keeps pressedItem, so sliding back onto it
// lights it again.
bool QXmenuList::onPenMove(int x, int y) {
    if (!visible || pressedItem < 0) return false;
    const bool inside = rect.contains(x, y);
    if (inside && itemAt(x, y) == pressedItem) {
        highlight = 1;
        return true;
    }
    highlight = 0;
    return inside;
}

// The command runs only when the pen is lifted over the same item it went down on.
bool QXmenuList::onPenUp(QXgameCore* core, int x, int y) {
    if (!visible || pressedItem < 0) return false;
    highlight = 0;
    if (!rect.contains(x, y)) {
        pressedItem = -1;
        return false;
    }
    const int item = itemAt(x, y);
    if (item != pressedItem) {
        pressedItem = -1;
        return true;
    }
    if (!core) {
        pressedItem = -1;
        return true;
    }
    // The core's handlers hide the menu and set pressedItem to -1 themselves, so it is not cleared
    // here; only an unknown id clears it.
    switch (id) {
        case kMenuMain: core->onMainMenuCommand(item); break;
        case kMenuSlot: core->onSlotMenuCommand(item); break;
        case kMenuRomList: core->openRom(item); break;
        default: pressedItem = -1; break;
    }
    return true;
}

// Item i starts i item heights below the rect's top: item 2 of 30-high items at top 56 starts at
// 116.
plat::frect QXmenuList::itemRect(int i) const {
    const int top = rect.top + i * itemHeight;
    return {static_cast<float>(rect.left), static_cast<float>(top), static_cast<float>(rect.left + itemWidth),
            static_cast<float>(top + itemHeight)};
}

// The check sits 3 pixels in from the left edge, centred vertically: a 16-high check in a 30-high
// item sits 7 below the item's top.
void QXmenuList::drawDecorations(plat::canvas& canvas, int i, const plat::bitmap* check, bool isChecked) const {
    const int top = rect.top + i * itemHeight;
    if (isChecked && check)
        canvas.drawBitmap(*check, static_cast<float>(rect.left + 3),
                          static_cast<float>(top + (itemHeight - check->height()) / 2));
    if (isDisabled(i)) canvas.drawBitmap(disabledOverlay, static_cast<float>(rect.left), static_cast<float>(top));
}

menu_look QXmenuList::look() const {
    if (!visible) return {};
    return {.itemCount = itemCount,
            .itemWidth = itemWidth,
            .itemHeight = itemHeight,
            .pressedItem = pressedItem,
            .rect = rect,
            .visible = visible,
            .highlight = highlight,
            .vertical = vertical,
            .oneImagePerItem = oneImagePerItem,
            .images = {strip.getPixels(), disabledOverlay.getPixels(), nullptr},
            .disabled = disabled,
            .checked = {},
            .labels = {}};
}

void QXcheckMenuList::initWithChecks(int32_t menuId, int32_t count, const plat::bitmap& itemStrip,
                                     const plat::bitmap& overlay, const plat::bitmap& check, bool perItem) {
    init(menuId, count, itemStrip, overlay, false, true, perItem);
    checkImage = check;
    checked.assign(static_cast<size_t>(itemCount), 0);
}

void QXcheckMenuList::setChecked(int item, bool on) {
    if (item >= 0 && static_cast<size_t>(item) < checked.size()) checked[static_cast<size_t>(item)] = on ? 1 : 0;
}

bool QXcheckMenuList::isChecked(int item) const {
    return item >= 0 && static_cast<size_t>(item) < checked.size() && checked[static_cast<size_t>(item)] != 0;
}

// Item i reads its own column of the strip, or all of it when every item uses the whole strip, and
// the lower half when it is pressed and highlighted. A pressed item gets no check and no overlay.
void QXcheckMenuList::draw(plat::canvas& canvas) {
    for (int i = 0; i < itemCount; ++i) {
        const bool down = highlight && i == pressedItem;
        const int srcLeft = oneImagePerItem ? 0 : i * itemWidth;
        const int srcTop = down ? itemHeight : 0;
        const plat::irect src{srcLeft, srcTop, srcLeft + itemWidth, srcTop + itemHeight};
        canvas.drawBitmapRect(strip, &src, itemRect(i));
        if (!down) drawDecorations(canvas, i, &checkImage, isChecked(i));
    }
}

// A hidden menu keeps the empty look, so all hidden menus compare equal.
menu_look QXcheckMenuList::look() const {
    menu_look l = QXmenuList::look();
    if (!l.visible) return l;
    l.images[2] = checkImage.getPixels();
    l.checked = checked;
    return l;
}

void QXlabelMenuList::initWithLabels(int32_t menuId, int32_t count, const plat::bitmap& itemStrip,
                                     const plat::bitmap& overlay, const plat::bitmap& check) {
    initWithChecks(menuId, count, itemStrip, overlay, check, true);
}

// Labels fill slots in order with no gaps, which labelCount and look rely on, since both stop at
// the first empty slot.
void QXlabelMenuList::addLabel(std::u16string_view text) {
    for (auto& l : labels) {
        if (!l) {
            l.emplace(text);
            return;
        }
    }
}

void QXlabelMenuList::clearLabels() {
    for (auto& l : labels) l.reset();
}

int QXlabelMenuList::labelCount() const {
    int n = 0;
    while (n < kMaxLabels && labels[n]) ++n;
    return n;
}

const char16_t* QXlabelMenuList::label(int i) const {
    if (i < 0 || i >= kMaxLabels || !labels[i]) return nullptr;
    return labels[i]->c_str();
}

// Only items that have a label are drawn: 3 labels in a 10-item list give 3 rows. The text starts
// 6 pixels past the check's width, white when pressed and black otherwise.
void QXlabelMenuList::draw(plat::canvas& canvas) {
    const int n = std::min(itemCount, labelCount());
    for (int i = 0; i < n; ++i) {
        const bool down = highlight && i == pressedItem;
        const int srcTop = down ? itemHeight : 0;
        const plat::irect src{0, srcTop, strip.width(), srcTop + itemHeight};
        const plat::frect dst = itemRect(i);
        canvas.drawBitmapRect(strip, &src, dst);
        const int top = rect.top + i * itemHeight;
        const plat::irect textRect{rect.left + checkImage.width() + 6, top, rect.left + itemWidth, top + itemHeight};
        drawMenuLabel(canvas, textRect, down ? 0xFFFFFFFFu : 0xFF000000u, label(i));
        if (!down) drawDecorations(canvas, i, &checkImage, isChecked(i));
    }
}

menu_look QXlabelMenuList::look() const {
    menu_look l = QXcheckMenuList::look();
    if (!l.visible) return l;
    for (int i = 0; i < labelCount(); ++i) l.labels.emplace_back(*labels[i]);
    return l;
}

// Draws only the leading characters that fit the width, without an ellipsis. The length cap keeps
// the cast to int in range.
void drawMenuLabel(plat::canvas& canvas, const plat::irect& rect, uint32_t colour, const char16_t* text) {
    if (!text) return;
    const size_t length = plat::u16_length(text);
    if (length == 0 || length > 0x7FFFFFFF) return;
    int fit = 0, width = 0, height = 0;
    if (!measureTextExtent(text, static_cast<int>(length), rect.width(), &fit, &width, &height)) return;
    // The clamp keeps any count from the measure between 0 and the text's length, so the draw
    // never reads past the text.
    fit = std::clamp(fit, 0, static_cast<int>(length));
    if (fit == 0) return;
    plat::paint p;
    p.setTextEncoding(plat::paint::kUTF16_TextEncoding);
    p.setTextSize(20);
    p.setColor(colour);
    p.setFakeBoldText(false);
    // Centred by the measured height: a 22-high text in a 30-high rect starts 4 pixels below its
    // top.
    canvas.drawText(text, static_cast<size_t>(fit) * sizeof(char16_t), static_cast<float>(rect.left),
                    static_cast<float>(rect.top + (rect.height() - height) / 2), p);
}
