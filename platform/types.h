#pragma once
// Small geometry records shared by the window, GDI and canvas roles.

namespace plat {

// Integer rectangle; right and bottom are exclusive.
struct irect {
    int left = 0, top = 0, right = 0, bottom = 0;
    constexpr int width() const { return right - left; }
    constexpr int height() const { return bottom - top; }
    constexpr bool empty() const { return right <= left || bottom <= top; }
    constexpr bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    constexpr bool operator==(const irect&) const = default;
};

// The smallest rectangle holding both; an empty one adds nothing.
constexpr irect unite(const irect& a, const irect& b) {
    if (b.empty()) return a;
    if (a.empty()) return b;
    return {a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
            a.right > b.right ? a.right : b.right, a.bottom > b.bottom ? a.bottom : b.bottom};
}

// Float rectangle for canvas destinations.
struct frect {
    float left = 0, top = 0, right = 0, bottom = 0;
};

}  // namespace plat
