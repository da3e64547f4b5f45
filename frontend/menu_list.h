#pragma once
// Skinned vertical menus drawn inside the control strip: the main menu, the
// save-slot menu (both with check marks) and the ROM list (text labels).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/types.h"

class QXgameCore;

// Menu ids: they pick the command run when an item is released.
enum : int32_t { kMenuMain = 0, kMenuSlot = 1, kMenuRomList = 2 };

// Main-menu items.
enum : int32_t {
    kMainOpenGame = 0,
    kMainCloseGame = 1,
    kMainQuickSave = 2,
    kMainQuickLoad = 3,
    kMainChooseSlot = 4,
};

// Menus sit at this corner of the control strip.
constexpr int kMenuLeft = 3;
constexpr int kMenuTop = 56;

// Everything a menu's drawing reads besides its images' pixels: two equal
// looks draw the same picture. A hidden menu has the empty look.
struct menu_look {
    int32_t itemCount = 0, itemWidth = 0, itemHeight = 0, pressedItem = -1;
    plat::irect rect;
    uint8_t visible = 0, highlight = 0, vertical = 0, oneImagePerItem = 0;
    const void* images[3] = {};  // strip, disabled overlay, check image
    std::vector<uint8_t> disabled, checked;
    std::vector<std::u16string> labels;  // those drawn: up to the first empty slot
    bool operator==(const menu_look&) const = default;
};

class QXmenuList {
public:
    virtual ~QXmenuList() = default;

    int32_t layer = 0;  // only menus above 0 take presses
    int32_t itemCount = 0;
    plat::bitmap strip;            // upper half normal, lower half pressed
    plat::bitmap disabledOverlay;  // drawn over disabled items
    int32_t itemWidth = 0;
    int32_t itemHeight = 0;
    plat::irect rect;  // on screen, right and bottom exclusive
    int32_t pressedItem = -1;
    int32_t id = 0;
    uint8_t vertical = 0;
    uint8_t inputDisabled = 0;
    uint8_t visible = 0;
    uint8_t highlight = 0;  // the pressed item is drawn pressed
    uint8_t oneImagePerItem = 0;  // every item shows the whole strip width
    std::vector<uint8_t> disabled;  // one per item

    // Bitmaps are shared handles: the menu keeps the pixels alive.
    void init(int32_t menuId, int32_t count, const plat::bitmap& itemStrip, const plat::bitmap& overlay,
              bool noInput, bool isVertical, bool oneImagePerItem);

    // Places the menu with its top-left at (left, top).
    void layout(int left, int top);
    // The item under a point, -1 outside the rect or past the last item.
    int itemAt(int x, int y) const;
    bool isDisabled(int item) const;

    // Each returns whether the menu claimed the pen.
    bool onPenDown(int x, int y);
    bool onPenMove(int x, int y);
    bool onPenUp(QXgameCore* core, int x, int y);

    // Callers draw visible menus only.
    virtual void draw(plat::canvas& canvas) = 0;
    virtual menu_look look() const;

protected:
    // Destination of item i on screen.
    plat::frect itemRect(int i) const;
    // Check image and disabled overlay of item i.
    void drawDecorations(plat::canvas& canvas, int i, const plat::bitmap* check, bool checked) const;
};

class QXcheckMenuList : public QXmenuList {
public:
    plat::bitmap checkImage;
    std::vector<uint8_t> checked;  // one per item

    void initWithChecks(int32_t menuId, int32_t count, const plat::bitmap& itemStrip, const plat::bitmap& overlay,
                        const plat::bitmap& check, bool oneImagePerItem);
    void setChecked(int item, bool on);
    bool isChecked(int item) const;
    void draw(plat::canvas& canvas) override;
    menu_look look() const override;
};

class QXlabelMenuList : public QXcheckMenuList {
public:
    static constexpr int kMaxLabels = 10;
    std::optional<std::u16string> labels[kMaxLabels];  // empty slots have no value

    // One image for every item.
    void initWithLabels(int32_t menuId, int32_t count, const plat::bitmap& itemStrip, const plat::bitmap& overlay,
                        const plat::bitmap& check);
    // Into the first empty slot; nothing when all ten are used.
    void addLabel(std::u16string_view text);
    void clearLabels();
    int labelCount() const;
    const char16_t* label(int i) const;  // null for an empty slot
    void draw(plat::canvas& canvas) override;
    menu_look look() const override;
};

// Draws as much of text as fits in rect (measured in the bold 20-pixel font),
// centred vertically, in colour (0xAARRGGBB). Nothing for null text.
void drawMenuLabel(plat::canvas& canvas, const plat::irect& rect, uint32_t colour, const char16_t* text);
