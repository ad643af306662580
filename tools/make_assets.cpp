// Draws Krelvo's sprite sheets, icons and chalk sound, the same bytes on every run.
//
// Usage: krelvo-make-assets <output folder> [--preview <file.png>]
//        krelvo-make-assets --compare <committed folder> <drawn folder>
//
// The sheets are 24-bit BMPs keyed on pure black: (0,0,0) is transparent and every pixel
// meant to show is kept away from it. Shapes are rasterised to coverage masks and cut at
// half coverage, so no edge pixel is a dark blend of a colour with the black background.
// All randomness comes from integer hashes and a PCG32 with fixed seeds.

#include "platform/Assets.h"
#include "platform/BoardLayout.h"

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRawFont>
#include <QString>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// ---------------------------------------------------------------- randomness

uint32_t hash32(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

uint32_t hash3(int x, int y, uint32_t seed)
{
    return hash32(static_cast<uint32_t>(x) * 0x9E3779B1U
                  ^ hash32(static_cast<uint32_t>(y) * 0x85EBCA77U ^ hash32(seed + 0x27D4EB2FU)));
}

// Uniform in [0,1) for a lattice point.
double h01(int x, int y, uint32_t seed)
{
    return hash3(x, y, seed) / 4294967296.0;
}

double smooth(double t)
{
    return t * t * (3.0 - 2.0 * t);
}

// Smooth value noise in [0,1], one lattice cell per unit.
double vnoise(double x, double y, uint32_t seed)
{
    const double fx = std::floor(x), fy = std::floor(y);
    const int xi = static_cast<int>(fx), yi = static_cast<int>(fy);
    const double tx = smooth(x - fx), ty = smooth(y - fy);
    const double a = h01(xi, yi, seed), b = h01(xi + 1, yi, seed);
    const double c = h01(xi, yi + 1, seed), d = h01(xi + 1, yi + 1, seed);
    return (a + (b - a) * tx) * (1.0 - ty) + (c + (d - c) * tx) * ty;
}

// PCG32 (XSH RR) for sequences where order matters, such as the sound.
class Pcg32 {
public:
    explicit Pcg32(uint64_t seed, uint64_t stream = 54) : m_inc((stream << 1U) | 1U)
    {
        next();
        m_state += seed;
        next();
    }
    uint32_t next()
    {
        const uint64_t old = m_state;
        m_state = old * 6364136223846793005ULL + m_inc;
        const auto xorshifted = static_cast<uint32_t>(((old >> 18U) ^ old) >> 27U);
        const auto rot = static_cast<uint32_t>(old >> 59U);
        return (xorshifted >> rot) | (xorshifted << ((32U - rot) & 31U));
    }
    double uniform() { return next() / 4294967296.0; } // [0,1)
    double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }

private:
    uint64_t m_state = 0;
    uint64_t m_inc;
};

// ---------------------------------------------------------------- colours and masks

struct Rgb {
    double r, g, b;
};

Rgb mix(Rgb a, Rgb b, double t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb scale(Rgb c, double s)
{
    return {c.r * s, c.g * s, c.b * s};
}

// Darkens below 1, moves towards white above 1 (a highlight cannot overflow a channel).
Rgb lit(Rgb c, double s)
{
    if (s <= 1.0)
        return scale(c, s);
    const double t = std::min(1.0, s - 1.0);
    return mix(c, Rgb{255, 255, 255}, t);
}

int channel(double v)
{
    // Never 0: a shown pixel must not become the transparent key.
    return std::clamp(static_cast<int>(std::lround(v)), 1, 255);
}

void put(QImage& img, int x, int y, Rgb c)
{
    if (x < 0 || y < 0 || x >= img.width() || y >= img.height())
        return;
    img.setPixel(x, y, qRgb(channel(c.r), channel(c.g), channel(c.b)));
}

QImage blackImage(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(qRgb(0, 0, 0));
    return img;
}

// A binary coverage mask the size of the image it belongs to.
struct Mask {
    int w = 0, h = 0;
    std::vector<uint8_t> bits;

    Mask(int width, int height) : w(width), h(height), bits(static_cast<size_t>(width) * height, 0) {}
    bool at(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h && bits[static_cast<size_t>(y) * w + x]; }
    void set(int x, int y, bool on = true)
    {
        if (x >= 0 && y >= 0 && x < w && y < h)
            bits[static_cast<size_t>(y) * w + x] = on ? 1 : 0;
    }
    // Inside, with at least one 4-neighbour outside.
    bool edge(int x, int y) const
    {
        return at(x, y) && (!at(x - 1, y) || !at(x + 1, y) || !at(x, y - 1) || !at(x, y + 1));
    }
    Mask& operator|=(const Mask& o)
    {
        for (size_t i = 0; i < bits.size(); ++i)
            bits[i] |= o.bits[i];
        return *this;
    }
    Mask minus(const Mask& o) const
    {
        Mask r = *this;
        for (size_t i = 0; i < bits.size(); ++i)
            r.bits[i] = bits[i] && !o.bits[i];
        return r;
    }
    bool any() const
    {
        return std::any_of(bits.begin(), bits.end(), [](uint8_t b) { return b != 0; });
    }
};

// Pixels whose area the path covers by half or more.
Mask rasterize(const QPainterPath& path, int w, int h)
{
    QImage cover(w, h, QImage::Format_ARGB32_Premultiplied);
    cover.fill(Qt::transparent);
    {
        QPainter p(&cover);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawPath(path);
    }
    Mask m(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            m.set(x, y, qAlpha(cover.pixel(x, y)) >= 128);
    return m;
}

QPainterPath capsule(QPointF a, QPointF b, double radius)
{
    QPainterPath line;
    line.moveTo(a);
    line.lineTo(b);
    QPainterPathStroker st;
    st.setWidth(2.0 * radius);
    st.setCapStyle(Qt::RoundCap);
    QPainterPath p = st.createStroke(line);
    p.setFillRule(Qt::WindingFill);
    return p.simplified();
}

QPainterPath roundRect(QRectF r, double radius)
{
    QPainterPath p;
    p.addRoundedRect(r, radius, radius);
    return p;
}

QPainterPath ellipse(QPointF c, double rx, double ry)
{
    QPainterPath p;
    p.addEllipse(c, rx, ry);
    return p;
}

// City-block distance to the outside of the mask, 1 on the edge, capped.
std::vector<int> insideDistance(const Mask& m, int cap)
{
    std::vector<int> d(m.bits.size(), 0);
    auto at = [&](int x, int y) -> int {
        if (x < 0 || y < 0 || x >= m.w || y >= m.h)
            return 0;
        return d[static_cast<size_t>(y) * m.w + x];
    };
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x)
            if (m.at(x, y))
                d[static_cast<size_t>(y) * m.w + x] = std::min({at(x - 1, y) + 1, at(x, y - 1) + 1, cap});
    for (int y = m.h - 1; y >= 0; --y)
        for (int x = m.w - 1; x >= 0; --x)
            if (m.at(x, y)) {
                int& v = d[static_cast<size_t>(y) * m.w + x];
                v = std::min({v, at(x + 1, y) + 1, at(x, y + 1) + 1});
            }
    return d;
}

// ---------------------------------------------------------------- chalk colours

// The board the sheets are drawn for: the program's own layout, whose cells and sizes they must hold.
const board::BoardLayout& layout()
{
    return board::shippedLayout();
}

// The program's own: its strokes and dust take the colour of the chalk drawn here.
Rgb chalkColour(int chalk)
{
    const TColor c = layout().palette[size_t(chalk)];
    return {double(c & 0xffu), double((c >> 8) & 0xffu), double((c >> 16) & 0xffu)};
}

// A black sheet of the least size that holds the layout's cells cut from it.
QImage sheetImage(board::Sheet sheet)
{
    const board::BoardLayout::Size size = layout().sheetSize(sheet);
    return blackImage(size.w, size.h);
}

const Rgb kOutline{60, 40, 30};
const Rgb kSkin{241, 196, 160};
const Rgb kSkinShade{214, 158, 122};
const Rgb kNail{248, 214, 204};

// Shading of a round stick across its width: u runs from -1 (upper side) to 1 (lower side).
double cylinderShade(double u)
{
    u = std::clamp(u, -1.0, 1.0);
    const double nz = std::sqrt(std::max(0.0, 1.0 - u * u));
    const double lambert = std::max(0.0, -0.55 * u + 0.835 * nz);
    return 0.56 + 0.5 * lambert;
}

// Chalk is never smooth: flecks of brighter and duller powder.
double chalkGrain(int x, int y, uint32_t seed)
{
    double s = 0.94 + 0.1 * vnoise(x * 0.8, y * 0.9, seed);
    const double fleck = h01(x, y, seed + 17);
    if (fleck < 0.07)
        s *= 0.86;
    else if (fleck > 0.95)
        s *= 1.07;
    return s;
}

// ---------------------------------------------------------------- 1. the tray

QImage makeTray()
{
    // Aluminium rail seen from slightly above: a rounded lip against the board, a trough
    // whose back wall lies in the lip's shadow, a lit floor with chalk dust, a front rim
    // catching the light, then the front face falling away into shadow.
    struct Key {
        int row;
        Rgb c;
    };
    const std::vector<Key> keys = {
        {0, {46, 52, 50}},    // seam under the board
        {1, {226, 230, 232}}, // lip highlight
        {2, {204, 208, 211}},  {4, {172, 176, 180}},  {6, {132, 136, 140}},
        {7, {92, 96, 100}},                                                  // lip turning into the trough
        {9, {62, 66, 70}},                                                   // deepest shadow under the lip
        {14, {82, 86, 90}},                                                  // back wall coming into the light
        {16, {104, 107, 110}}, {17, {118, 120, 122}},                        // floor, dusted with chalk
        {24, {134, 135, 136}}, {28, {128, 129, 131}}, {30, {96, 99, 102}},   // inner foot of the front rim
        {31, {150, 153, 156}}, {32, {232, 235, 237}},                        // front rim highlight
        {33, {214, 217, 220}}, {35, {176, 179, 183}}, {37, {156, 159, 163}}, // front face
        {44, {126, 129, 133}}, {46, {104, 107, 111}}, {47, {58, 61, 64}},    // lower edge
    };
    QImage img = sheetImage(board::Sheet::Ukezara);
    for (int row = 0; row < img.height(); ++row) {
        size_t k = 0;
        while (k + 1 < keys.size() && keys[k + 1].row <= row)
            ++k;
        Rgb c = keys[k].c;
        if (k + 1 < keys.size() && keys[k].row < row) {
            const double t = double(row - keys[k].row) / double(keys[k + 1].row - keys[k].row);
            c = mix(keys[k].c, keys[k + 1].c, t);
        }
        put(img, 0, row, c);
    }
    return img;
}

// ---------------------------------------------------------------- 2. chalk sticks in the tray

void drawTrayStick(QImage& img, int cell, int cellX, Rgb colour)
{
    const int x0 = cellX + 2, y0 = 1, len = 48, thick = 9;
    const uint32_t seed = 100 + cell;
    // Trim of the top and bottom rows near each end: one end is worn at a slant from
    // writing, the other is the factory end with softened corners. Alternate which is which.
    const std::array<std::array<int, 2>, 4> worn = {{{4, 2}, {2, 1}, {1, 0}, {1, 0}}};
    const std::array<std::array<int, 2>, 4> flat = {{{2, 2}, {1, 1}, {0, 0}, {0, 0}}};
    const bool wornLeft = (cell % 2) == 0;
    for (int i = 0; i < len; ++i) {
        const int fromLeft = i, fromRight = len - 1 - i;
        int trimTop = 0, trimBottom = 0;
        if (fromLeft < 4) {
            const auto& t = wornLeft ? worn[fromLeft] : flat[fromLeft];
            trimTop = t[0];
            trimBottom = t[1];
        } else if (fromRight < 4) {
            const auto& t = wornLeft ? flat[fromRight] : worn[fromRight];
            trimTop = t[0];
            trimBottom = t[1];
        }
        const bool wornEnd = (wornLeft && fromLeft < 3) || (!wornLeft && fromRight < 3);
        for (int r = trimTop; r < thick - trimBottom; ++r) {
            const double u = (r + 0.5) / thick * 2.0 - 1.0;
            double s = cylinderShade(u) * chalkGrain(x0 + i, y0 + r, seed);
            // Slow streaks along the stick from the way it was pressed.
            s *= 0.97 + 0.06 * vnoise(i * 0.12, r * 0.7, seed + 5);
            if (wornEnd)
                s *= 1.06; // the rubbed face is fresh powder
            put(img, x0 + i, y0 + r, lit(colour, s));
        }
    }
    // Contact shadow on the trough floor just below the stick, in the floor's own grey
    // darkened, so the stick lies on the tray instead of floating over it.
    for (int i = 3; i < len - 2; ++i)
        put(img, x0 + i, y0 + thick, Rgb{92, 94, 97});
}

QImage makeChalkSheet()
{
    QImage img = sheetImage(board::Sheet::Chalk);
    for (const board::TrayItem& item : layout().items)
        if (item.picks == board::Pick::Chalk)
            drawTrayStick(img, item.chalk, item.sprite.sx, chalkColour(item.chalk));
    return img;
}

// ---------------------------------------------------------------- shared skin painting

// Fills a mask with skin lit from the upper left, outlines its border.
void paintSkin(QImage& img, const Mask& m, int ox, int oy, uint32_t seed)
{
    int minX = m.w, maxX = -1;
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x)
            if (m.at(x, y)) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
            }
    if (maxX < 0)
        return;
    for (int y = 0; y < m.h; ++y) {
        int left = -1, right = -1;
        for (int x = 0; x < m.w; ++x)
            if (m.at(x, y)) {
                if (left < 0)
                    left = x;
                right = x;
            }
        for (int x = 0; x < m.w; ++x) {
            if (!m.at(x, y))
                continue;
            if (m.edge(x, y)) {
                put(img, ox + x, oy + y, kOutline);
                continue;
            }
            const double u = right > left ? double(x - left) / double(right - left) : 0.5;
            Rgb c = mix(mix(kSkin, Rgb{250, 214, 184}, std::max(0.0, 0.35 - u)), kSkinShade, std::pow(u, 1.6) * 0.9);
            c = scale(c, 0.98 + 0.04 * vnoise(x * 0.5, y * 0.5, seed));
            put(img, ox + x, oy + y, c);
        }
    }
}

// Pixels of a front part's border that lie inside the silhouette become soft creases.
void paintCreases(QImage& img, const Mask& part, const Mask& silhouette, int ox, int oy, Rgb crease,
                  const std::function<bool(int, int)>& keep)
{
    for (int y = 0; y < part.h; ++y)
        for (int x = 0; x < part.w; ++x)
            if (part.edge(x, y) && !silhouette.edge(x, y) && keep(x, y))
                put(img, ox + x, oy + y, crease);
}

// ---------------------------------------------------------------- 3. eraser

QImage makeEraser()
{
    QImage img = sheetImage(board::Sheet::Erase);
    const int W = img.width(), H = img.height();
    const uint32_t seed = 300;

    // Seen from slightly above: the top of the wooden back, its front face, and the felt
    // pad below it. The felt face is centred near the pointer's hot spot (64,32); resting
    // in the tray, the pad's lower edge sits on the trough floor.
    const int frontTop = 10, feltTop = 20, feltBottom = 46; // first rows, last row of the pad
    QPainterPath top;
    top.moveTo(11, 1);
    top.lineTo(117, 1);
    top.lineTo(124, frontTop);
    top.lineTo(4, frontTop);
    top.closeSubpath();
    const Mask topM = rasterize(top, W, H);
    const Mask frontM = rasterize(roundRect(QRectF(4, frontTop - 0.5, 120, feltTop - frontTop + 0.5), 1.5), W, H);
    const Mask feltM = rasterize(roundRect(QRectF(5, feltTop, 118, feltBottom + 1 - feltTop), 2.5), W, H);

    const Rgb woodTop{198, 140, 82};
    const Rgb woodFront{132, 82, 44};
    const Rgb seam{62, 46, 34};
    const Rgb felt{84, 86, 90};
    const Rgb dust{222, 222, 214};

    // Long, gently wavering lines of darker late wood along the block.
    auto grain = [&](int x, int y, double density) {
        const double g
            = y * density + 1.6 * vnoise(x / 40.0, y * 0.15, seed + 1) + 0.25 * vnoise(x / 9.0, y * 0.4, seed + 2);
        const double f = g - std::floor(g);
        return f < 0.18 ? 0.86 + 0.4 * f : 1.0 + 0.03 * (f - 0.5);
    };

    // Chalk rubbed into the felt: thin horizontal streaks, thicker towards the rubbing
    // face at the bottom of the pad.
    const int padH = feltBottom - feltTop + 1;
    std::vector<double> chalk(static_cast<size_t>(W) * padH, 0.0);
    Pcg32 rng(0xE2A5E5ULL);
    for (int i = 0; i < 90; ++i) {
        const int fy = std::min(padH - 1, static_cast<int>(padH * std::sqrt(rng.uniform())));
        const int len = static_cast<int>(rng.range(4.0, 22.0));
        const int x0 = static_cast<int>(rng.range(4.0, 124.0 - len));
        const double amount = rng.range(0.25, 0.7);
        for (int k = 0; k < len; ++k) {
            const double taper = std::sin(kPi * (k + 0.5) / len);
            chalk[static_cast<size_t>(fy) * W + x0 + k] += amount * taper;
        }
    }
    for (int fy = padH - 3; fy < padH; ++fy)
        for (int x = 0; x < W; ++x)
            chalk[static_cast<size_t>(fy) * W + x]
                += 0.28 + 0.12 * (fy - (padH - 3)) + 0.3 * vnoise(x / 5.0, fy, seed + 3);

    Mask all = topM;
    all |= frontM;
    all |= feltM;

    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (!all.at(x, y))
                continue;
            Rgb c;
            if (feltM.at(x, y) && !frontM.at(x, y)) {
                const int fy = y - feltTop;
                // Felt fibres: fine, irregular, no direction.
                double s = 0.88 + 0.2 * h01(x, y, seed + 4) + 0.08 * vnoise(x / 2.0, y / 2.0, seed + 5);
                if (fy == 9 || fy == 18)
                    s *= 0.8; // the pad is built from layers
                c = scale(felt, s);
                const double amount
                    = std::clamp(chalk[static_cast<size_t>(fy) * W + x], 0.0, 0.8) * (0.8 + 0.2 * h01(x, y, seed + 6));
                c = mix(c, dust, amount);
                if (fy == 0)
                    c = seam;
            } else if (frontM.at(x, y) && !topM.at(x, y)) {
                const int fy = y - frontTop;
                double s = grain(x, y, 0.5) * (0.97 + 0.04 * h01(x, y, seed + 7));
                if (fy == 0)
                    s *= 1.35; // the rounded edge between top and front catches the light
                else if (fy == 1)
                    s *= 1.15;
                else if (fy >= feltTop - frontTop - 2)
                    s *= 0.84;
                c = lit(woodFront, s);
            } else {
                double s = grain(x, y, 0.34) * (0.98 + 0.03 * h01(x, y, seed + 8));
                s *= 0.92 + 0.1 * (y / double(frontTop)); // the nearer edge is lighter
                c = lit(woodTop, s);
            }
            put(img, x, y, c);
        }

    // Outline: dark brown round the wood, dark grey round the felt.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (!all.edge(x, y))
                continue;
            const bool isFelt = feltM.at(x, y) && y > feltTop;
            put(img, x, y, isFelt ? Rgb{58, 58, 60} : Rgb{62, 40, 26});
        }
    return img;
}

// ---------------------------------------------------------------- 4. chalk held for writing

QImage makeHeldChalkSheet()
{
    QImage img = sheetImage(board::Sheet::MotiChalk);
    const double r2 = std::sqrt(2.0);
    for (int cell = 0; cell < layout().chalkCount(); ++cell) {
        const int ox = layout().tools.heldChalkSize * cell;
        const uint32_t seed = 400 + cell;
        const Rgb colour = chalkColour(cell);
        // Stick along the diagonal from the tip pixel (3,3) towards the bottom right. The
        // writing end is worn round; the half-width reaches its full 3.6 px after 6 px.
        const double tx = 3.5, ty = 3.5;
        const double fullHalf = 3.6, length = 42.0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                const double dx = x + 0.5 - tx, dy = y + 0.5 - ty;
                const double s = (dx + dy) / r2; // along the stick
                const double t = (dx - dy) / r2; // across, positive towards the upper right
                if (s < -0.01 || s > length)
                    continue;
                const double half = s < 6.0 ? 0.9 + (fullHalf - 0.9) * std::sqrt(s / 6.0) : fullHalf;
                if (std::abs(t) > half)
                    continue;
                double shade = cylinderShade(-t / fullHalf) * chalkGrain(ox + x, y, seed);
                if (s < 6.0)
                    shade *= 1.05; // freshly rubbed tip
                put(img, ox + x, y, lit(colour, shade));
            }

        // The fingers lie along the stick: index finger on top, thumb beneath, the middle
        // finger tucked behind the thumb, all coming in from the hand off the corner.
        auto at = [&](double s, double t) { return QPointF(tx + (s + t) / r2, ty + (s - t) / r2); };
        const Mask middle = rasterize(capsule(at(33.0, -10.0), at(60.0, -11.5), 4.2), 40, 40);
        const Mask thumb = rasterize(capsule(at(28.0, -3.6), at(60.0, -4.5), 4.3), 40, 40);
        const Mask index = rasterize(capsule(at(24.5, 3.6), at(60.0, 4.5), 4.3), 40, 40);
        paintSkin(img, middle, ox, 0, seed + 10);
        paintSkin(img, thumb, ox, 0, seed + 11);
        paintSkin(img, index, ox, 0, seed + 12);
        const Mask indexNail = rasterize(ellipse(at(24.4, 4.8), 2.1, 2.1), 40, 40);
        const Mask thumbNail = rasterize(ellipse(at(28.2, -4.8), 2.0, 2.0), 40, 40);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                if (indexNail.at(x, y) && index.at(x, y) && !index.edge(x, y))
                    put(img, ox + x, y, kNail);
                else if (thumbNail.at(x, y) && thumb.at(x, y) && !thumb.edge(x, y) && !index.at(x, y))
                    put(img, ox + x, y, kNail);
            }
    }
    return img;
}

// ---------------------------------------------------------------- 5. pointing hand

QImage makeHand()
{
    QImage img = sheetImage(board::Sheet::Hand);
    const int W = img.width(), H = img.height();
    const uint32_t seed = 500;

    // A right hand seen from the back, index finger up, fingertip at the top left; the
    // other fingers are curled into the palm and the thumb folds across them on the left.
    const Mask finger = rasterize(capsule(QPointF(6.6, 3.7), QPointF(6.6, 30.0), 3.75), W, H);
    const Mask fist = rasterize(roundRect(QRectF(2.6, 24.5, 20.0, 32.0), 6.5), W, H);
    const Mask wrist = rasterize(QPainterPath([] {
                                     QPainterPath p;
                                     p.addRect(QRectF(5.5, 50.0, 14.5, 16.0));
                                     return p;
                                 }()),
                                 W, H);
    const Mask thumb = rasterize(capsule(QPointF(4.0, 50.0), QPointF(12.5, 40.5), 3.6), W, H);
    const Mask cuff = rasterize(roundRect(QRectF(3.5, 62.5, 19.0, 13.0), 2.0), W, H);

    Mask hand = finger;
    hand |= fist;
    hand |= wrist;
    hand |= thumb;
    paintSkin(img, hand, 0, 0, seed);

    const Rgb crease{176, 116, 86};
    // Thumb: its border inside the silhouette, along its upper and right side.
    paintCreases(img, thumb, hand, 0, 0, crease, [](int, int y) { return y >= 36 && y <= 52; });
    // Curled middle, ring and little fingers: the gaps between them on the right.
    for (const double cy : {33.5, 41.0, 48.5}) {
        for (int x = 14; x <= 21; ++x) {
            const int y = static_cast<int>(std::lround(cy + 0.06 * (x - 14) * (x - 14) * 0.5));
            if (hand.at(x, y) && !hand.edge(x, y))
                put(img, x, y, crease);
        }
    }
    // The index finger's knuckle wrinkles and the line where it leaves the fist.
    for (int x = 5; x <= 8; ++x) {
        put(img, x, 12, Rgb{222, 170, 136});
        put(img, x, 21, Rgb{222, 170, 136});
    }
    for (int y = 26; y <= 30; ++y)
        if (hand.at(11, y) && !hand.edge(11, y))
            put(img, 11, y, crease);
    // Nail at the tip.
    const Mask nail = rasterize(roundRect(QRectF(4.6, 1.6, 4.0, 5.2), 1.8), W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (nail.at(x, y) && !hand.edge(x, y))
                put(img, x, y, kNail);

    // Shirt cuff over the wrist.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (!cuff.at(x, y))
                continue;
            if (cuff.edge(x, y) && y < H - 1) {
                put(img, x, y, Rgb{58, 66, 92});
                continue;
            }
            double s = 1.0 - 0.18 * double(x - 4) / 18.0;
            if (y == 64)
                s *= 1.08;
            if (x == 13 && y >= 66)
                s *= 0.8; // placket seam
            put(img, x, y, scale(Rgb{206, 220, 242}, s));
        }
    return img;
}

// ---------------------------------------------------------------- 6. chalk lettering

struct Font {
    QRawFont raw;
    QString description;
};

// The handwriting face if it is installed, a plain Japanese face otherwise; nothing at all
// is a hard error because the sheet would silently change with whatever Qt substitutes.
Font pickFont(const QString& needed)
{
    struct Choice {
        const char* family;
        const char* style;
    };
    const Choice choices[] = {{"Klee One", "SemiBold"}, {"IPAGothic", "Regular"}};
    for (const Choice& c : choices) {
        QFont f(QString::fromLatin1(c.family));
        f.setStyleName(QString::fromLatin1(c.style));
        f.setPixelSize(256);
        f.setStyleStrategy(QFont::NoFontMerging);
        QRawFont raw = QRawFont::fromFont(f);
        if (!raw.isValid() || raw.familyName() != QString::fromLatin1(c.family))
            continue;
        bool complete = true;
        for (const QChar ch : needed)
            complete = complete && raw.supportsCharacter(ch);
        if (!complete)
            continue;
        Font out{raw, QStringLiteral("%1 %2").arg(raw.familyName(), raw.styleName())};
        if (c.family != choices[0].family)
            std::fprintf(stderr, "make_assets: WARNING: Klee One not found, lettering drawn with %s\n",
                         qPrintable(out.description));
        return out;
    }
    std::fprintf(stderr, "make_assets: no Japanese font with the characters %s (install fonts-klee)\n",
                 needed.toUtf8().constData());
    std::exit(2);
}

QPainterPath textPath(const QRawFont& font, const QString& text)
{
    const QList<quint32> glyphs = font.glyphIndexesForString(text);
    const QList<QPointF> advances = font.advancesForGlyphIndexes(glyphs);
    QPainterPath path;
    double x = 0;
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        QPainterPath g = font.pathForGlyph(glyphs[i]);
        g.translate(x, 0);
        path.addPath(g);
        x += advances[i].x();
    }
    path.setFillRule(Qt::WindingFill);
    return path;
}

// Scales a path to the given height (or less, if it would be wider than the box) and
// centres it in the box.
QPainterPath fitPath(const QPainterPath& path, const QRectF& box, double height, bool squeezeWidth)
{
    const QRectF b = path.boundingRect();
    double sy = height / b.height();
    double sx = sy;
    if (b.width() * sx > box.width()) {
        sx = box.width() / b.width();
        if (!squeezeWidth)
            sy = sx;
    }
    QTransform t;
    t.translate(box.center().x(), box.center().y());
    t.scale(sx, sy);
    t.translate(-b.center().x(), -b.center().y());
    return t.map(path);
}

// Writes a mask in chalk: strokes broken up where the board's grain did not take the
// powder, more so at the edges, with uneven brightness and a few grains of dust beside.
void chalkWrite(QImage& img, const Mask& m, uint32_t seed, Rgb colour = {242, 242, 236})
{
    const std::vector<int> dist = insideDistance(m, 4);
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x) {
            if (!m.at(x, y)) {
                continue;
            }
            const int d = dist[static_cast<size_t>(y) * m.w + x];
            const double board = vnoise(x / 1.6, y / 1.3, seed);    // board surface grain
            const double drag = vnoise(x / 4.0, y / 0.9, seed + 1); // dry streaks
            double drop = d == 1 ? 0.22 : d == 2 ? 0.07 : 0.03;
            drop += 0.35 * std::max(0.0, board - 0.66) / 0.34;
            drop += 0.15 * std::max(0.0, drag - 0.72) / 0.28;
            if (h01(x, y, seed + 2) < drop)
                continue;
            double s = 0.86 + 0.16 * vnoise(x / 3.0, y / 3.0, seed + 3) - 0.1 * h01(x, y, seed + 4);
            if (d == 1)
                s *= 0.9;
            put(img, x, y, scale(colour, s));
        }
    // Dust: loose grains right beside the strokes.
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x) {
            if (m.at(x, y))
                continue;
            const bool near = m.at(x - 1, y) || m.at(x + 1, y) || m.at(x, y - 1) || m.at(x, y + 1);
            if (near && h01(x, y, seed + 5) < 0.04)
                put(img, x, y, scale(colour, 0.62 + 0.12 * h01(x, y, seed + 6)));
        }
}

// Thickens a glyph outline a little: chalk lines are broader than a pen's.
QPainterPath chalkStroke(const QPainterPath& p, double width)
{
    QPainterPathStroker st;
    st.setWidth(width);
    st.setJoinStyle(Qt::RoundJoin);
    st.setCapStyle(Qt::RoundCap);
    QPainterPath out = p.united(st.createStroke(p));
    out.setFillRule(Qt::WindingFill);
    return out;
}

void drawMenuButton(QImage& img, const Font& font, int ox, int oy)
{
    // Only the top 56 rows of the cell show, and the top 8 lie over the board, so the
    // button sits in rows 10..53 with its shadow below.
    const QRectF face(2.0, 10.0, 60.0, 43.0);
    const Mask body = rasterize(roundRect(face, 7.0), 64, 64);
    const Mask shadow = rasterize(roundRect(face.translated(1.5, 2.0), 7.0), 64, 64);
    const uint32_t seed = 640;
    const Rgb wood{206, 164, 108};

    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if (shadow.at(x, y) && !body.at(x, y))
                put(img, ox + x, oy + y, Rgb{44, 36, 30});

    const std::vector<int> dist = insideDistance(body, 4);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            if (!body.at(x, y))
                continue;
            const int d = dist[static_cast<size_t>(y) * 64 + x];
            if (d == 1) {
                put(img, ox + x, oy + y, Rgb{66, 46, 30});
                continue;
            }
            // Bevel: light falls from the upper left.
            const double g = y * 0.3 + 1.5 * vnoise(x / 18.0, y * 0.3, seed);
            double s = (g - std::floor(g)) < 0.2 ? 0.93 : 1.0;
            s *= 0.97 + 0.05 * h01(x, y, seed + 1);
            s *= 1.04 - 0.08 * (y - 10) / 43.0;
            if (d <= 3) {
                // Near the upper-left border the face tilts to the light, near the
                // lower-right border away from it.
                if (!body.at(x + 3, y + 3))
                    s *= 0.72;
                else if (!body.at(x - 3, y - 3))
                    s *= 1.2;
            }
            put(img, ox + x, oy + y, lit(wood, s));
        }

    // Three bars and the word, burnt into the wood in dark brown.
    const Rgb ink{78, 52, 32};
    QPainterPath bars;
    for (int i = 0; i < 3; ++i)
        bars.addPath(roundRect(QRectF(20.0, 16.0 + 6.0 * i, 24.0, 3.0), 1.5));
    const Mask barsM = rasterize(bars, 64, 64);
    const QPainterPath word
        = fitPath(textPath(font.raw, QStringLiteral("メニュー")), QRectF(9.0, 36.0, 46.0, 12.0), 11.0, true);
    const Mask wordM = rasterize(chalkStroke(word, 1.0), 64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if ((barsM.at(x, y) || wordM.at(x, y)) && body.at(x, y))
                put(img, ox + x, oy + y, ink);
}

QImage makeLetterSheet(const Font& font)
{
    QImage img = sheetImage(board::Sheet::Moji);
    uint32_t seed = 600;

    auto write = [&](const QPainterPath& p, int cellX, int cellY, int cellW, int cellH, double width) {
        QPainterPath local = chalkStroke(p, width);
        local.translate(-cellX, -cellY);
        const Mask m = rasterize(local, cellW, cellH);
        QImage cell = blackImage(cellW, cellH);
        chalkWrite(cell, m, seed++);
        // Copy through the cell so nothing spills into a neighbour.
        for (int y = 0; y < cellH; ++y)
            for (int x = 0; x < cellW; ++x)
                if (cell.pixel(x, y) != qRgb(0, 0, 0))
                    img.setPixel(cellX + x, cellY + y, cell.pixel(x, y));
    };

    for (int d = 0; d < 10; ++d) {
        const QPainterPath digit
            = fitPath(textPath(font.raw, QString::number(d)), QRectF(32 * d + 2, 5, 28, 54), 52.0, false);
        write(digit, 32 * d, 0, 32, 64, 1.7);
    }
    write(fitPath(textPath(font.raw, QStringLiteral("月")), QRectF(324, 5, 56, 54), 52.0, false), 320, 0, 64, 64, 1.7);
    write(fitPath(textPath(font.raw, QStringLiteral("日")), QRectF(388, 5, 56, 54), 52.0, false), 384, 0, 64, 64, 1.7);

    const QString days = QStringLiteral("日月火水木金土");
    for (int w = 0; w < 7; ++w) {
        const int cx = 64 * w, cy = 64;
        QPainterPath p = fitPath(textPath(font.raw, days.mid(w, 1)), QRectF(cx + 12, cy + 12, 40, 40), 39.0, false);
        p.addPath(fitPath(textPath(font.raw, QStringLiteral("(")), QRectF(cx + 2, cy + 7, 9, 50), 48.0, true));
        p.addPath(fitPath(textPath(font.raw, QStringLiteral(")")), QRectF(cx + 53, cy + 7, 9, 50), 48.0, true));
        write(p, cx, cy, 64, 64, 2.4);
    }
    drawMenuButton(img, font, 448, 64);
    return img;
}

// ---------------------------------------------------------------- 7. chalk sound

struct Biquad {
    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    static Biquad bandPass(double rate, double centre, double q)
    {
        const double w = 2.0 * kPi * centre / rate;
        const double alpha = std::sin(w) / (2.0 * q);
        const double a0 = 1.0 + alpha;
        Biquad f;
        f.b0 = alpha / a0;
        f.b1 = 0.0;
        f.b2 = -alpha / a0;
        f.a1 = -2.0 * std::cos(w) / a0;
        f.a2 = (1.0 - alpha) / a0;
        return f;
    }
    double operator()(double x)
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

QByteArray makeChalkSound()
{
    const int rate = 22050;
    const int count = rate * 22 / 100; // 0.22 s
    Pcg32 rng(0x5EEDC0A1ULL);

    // Stick-slip: the chalk catches and lets go 30..80 times a second; every release is
    // a grain of noise that dies away in a few milliseconds. The first grain starts at 0.
    std::vector<double> grains(count, 0.0);
    double t = 0.0;
    bool first = true;
    while (t < count) {
        const double amp = first ? 1.0 : rng.range(0.45, 1.0);
        const double decay = rng.range(0.0025, 0.007) * rate;
        const int start = static_cast<int>(t);
        for (int i = start; i < count && i < start + static_cast<int>(decay * 6); ++i) {
            const double k = i - start;
            const double attack = std::min(1.0, k / (0.0006 * rate));
            grains[i] += amp * attack * std::exp(-k / decay);
        }
        t += rng.range(1.0 / 80.0, 1.0 / 30.0) * rate;
        first = false;
    }

    Biquad low = Biquad::bandPass(rate, 2600.0, 1.1);
    Biquad high = Biquad::bandPass(rate, 4700.0, 1.4);
    Biquad crackleBand = Biquad::bandPass(rate, 3400.0, 2.0);
    std::vector<double> out(count, 0.0);
    double squeakPhase = 0.0;
    for (int i = 0; i < count; ++i) {
        const double time = double(i) / rate;
        const double white = rng.range(-1.0, 1.0);
        const double hiss = 0.85 * low(white) + 0.65 * high(white);
        // Dry crackle: sparse tiny impulses from the powder breaking off.
        const double impulse = rng.uniform() < 0.03 ? rng.range(-1.0, 1.0) : 0.0;
        const double crackle = crackleBand(impulse);
        // A faint squeak that wavers in pitch.
        const double freq = 2950.0 + 90.0 * std::sin(2.0 * kPi * 9.0 * time);
        squeakPhase += 2.0 * kPi * freq / rate;
        const double squeak = 0.05 * std::sin(squeakPhase) * std::min(1.0, time / 0.04);
        const double env = 0.22 + grains[i];
        const double stroke = 1.0 - 0.35 * time / 0.22; // the stroke lightens as it ends
        out[i] = stroke * (env * hiss + 0.9 * crackle * env + squeak * env);
    }

    // Edges: 2 ms in, 30 ms out, ending on zero.
    const int fadeIn = rate * 2 / 1000;
    const int fadeOut = rate * 30 / 1000;
    for (int i = 0; i < count; ++i) {
        double g = 1.0;
        if (i < fadeIn)
            g = double(i) / fadeIn;
        const int fromEnd = count - 1 - i;
        if (fromEnd < fadeOut)
            g *= 0.5 - 0.5 * std::cos(kPi * double(fromEnd) / fadeOut);
        out[i] *= g;
    }
    double peak = 0.0;
    for (const double v : out)
        peak = std::max(peak, std::abs(v));
    const double gain = (peak > 0.0 ? 0.708 / peak : 0.0) * 32767.0; // -3 dBFS

    QByteArray data;
    data.reserve(44 + 2 * count);
    auto u32 = [&](uint32_t v) {
        for (int b = 0; b < 4; ++b)
            data.append(static_cast<char>((v >> (8 * b)) & 0xFF));
    };
    auto u16 = [&](uint16_t v) {
        data.append(static_cast<char>(v & 0xFF));
        data.append(static_cast<char>((v >> 8) & 0xFF));
    };
    data.append("RIFF", 4);
    u32(36 + 2 * count);
    data.append("WAVE", 4);
    data.append("fmt ", 4);
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    data.append("data", 4);
    u32(2 * count);
    for (const double v : out) {
        const long s = std::clamp(std::lround(v * gain), -32767L, 32767L);
        u16(static_cast<uint16_t>(static_cast<int16_t>(s)));
    }
    return data;
}

// ---------------------------------------------------------------- 8. icons

// One shape of the icon in a 64-unit square: a rectangle (rounded when `radius` > 0) or a path,
// filled with a colour or a top-to-bottom gradient, and outlined or not. The same list is painted
// into every PNG size and written out as the SVG, so the two never drift apart.
struct IconShape {
    QRectF rect;
    double radius = 0;
    QPainterPath path; // used when `rect` is empty
    QColor fill;       // invalid: no fill
    double gradientTop = 0, gradientBottom = 0;
    QColor gradientFrom, gradientTo; // valid: the fill is this vertical gradient
    QColor stroke;                   // invalid: no outline
    double strokeWidth = 0;
    bool roundStroke = false;
    bool atLeastOnePixel = false; // the stroke never gets thinner than one device pixel
};

std::vector<IconShape> iconShapes()
{
    std::vector<IconShape> shapes;

    // Wooden frame.
    IconShape frame;
    frame.rect = QRectF(2.5, 5.5, 59, 52);
    frame.radius = 4;
    frame.gradientTop = 5;
    frame.gradientBottom = 58;
    frame.gradientFrom = QColor(196, 138, 80);
    frame.gradientTo = QColor(130, 82, 44);
    frame.stroke = QColor(70, 44, 24);
    frame.strokeWidth = 1.2;
    shapes.push_back(frame);

    // The board.
    IconShape board;
    board.rect = QRectF(7.5, 10.5, 49, 36);
    board.gradientTop = 10;
    board.gradientBottom = 47;
    board.gradientFrom = QColor(14, 100, 26);
    board.gradientTo = QColor(0, 76, 0);
    board.stroke = QColor(50, 34, 20);
    board.strokeWidth = 1.0;
    shapes.push_back(board);

    // Chalk squiggle.
    IconShape squiggle;
    squiggle.path.moveTo(13, 34);
    squiggle.path.cubicTo(17, 16, 23, 16, 24, 26);
    squiggle.path.cubicTo(25, 38, 31, 38, 33, 28);
    squiggle.path.cubicTo(35, 16, 42, 15, 43, 25);
    squiggle.path.cubicTo(44, 34, 48, 36, 51, 28);
    squiggle.stroke = QColor(246, 246, 240);
    squiggle.strokeWidth = 2.6;
    squiggle.roundStroke = true;
    squiggle.atLeastOnePixel = true;
    shapes.push_back(squiggle);

    // Aluminium tray along the bottom of the frame, with two sticks of chalk.
    IconShape tray;
    tray.rect = QRectF(5.5, 49.5, 53, 6);
    tray.radius = 1.5;
    tray.gradientTop = 49;
    tray.gradientBottom = 56;
    tray.gradientFrom = QColor(230, 233, 235);
    tray.gradientTo = QColor(118, 122, 126);
    tray.stroke = QColor(60, 64, 68);
    tray.strokeWidth = 1.0;
    shapes.push_back(tray);

    IconShape yellow;
    yellow.rect = QRectF(38, 50.6, 12, 3);
    yellow.radius = 1.4;
    yellow.fill = QColor(255, 252, 30);
    shapes.push_back(yellow);

    IconShape white;
    white.rect = QRectF(14, 50.6, 10, 3);
    white.radius = 1.4;
    white.fill = QColor(250, 250, 250);
    shapes.push_back(white);
    return shapes;
}

QImage makeIcon(int size)
{
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    const double scale = size / 64.0;
    p.scale(scale, scale);
    for (const IconShape& s : iconShapes()) {
        if (s.gradientFrom.isValid()) {
            QLinearGradient g(0, s.gradientTop, 0, s.gradientBottom);
            g.setColorAt(0.0, s.gradientFrom);
            g.setColorAt(1.0, s.gradientTo);
            p.setBrush(g);
        } else if (s.fill.isValid()) {
            p.setBrush(s.fill);
        } else {
            p.setBrush(Qt::NoBrush);
        }
        if (s.stroke.isValid()) {
            const double width = s.atLeastOnePixel ? std::max(s.strokeWidth, 1.0 / scale) : s.strokeWidth;
            p.setPen(s.roundStroke ? QPen(s.stroke, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)
                                   : QPen(s.stroke, width));
        } else {
            p.setPen(Qt::NoPen);
        }
        if (s.rect.isEmpty())
            p.drawPath(s.path);
        else if (s.radius > 0)
            p.drawRoundedRect(s.rect, s.radius, s.radius);
        else
            p.drawRect(s.rect);
    }
    p.end();
    return img;
}

QString svgNumber(double v)
{
    return QString::number(v, 'g', 6);
}

QString svgColor(const QColor& c)
{
    return c.name(QColor::HexRgb);
}

QByteArray makeIconSvg()
{
    QString defs, body;
    int gradients = 0;
    for (const IconShape& s : iconShapes()) {
        QString fill = QStringLiteral("none");
        if (s.gradientFrom.isValid()) {
            const QString id = QStringLiteral("g%1").arg(++gradients);
            defs += QStringLiteral("    <linearGradient id=\"%1\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"%2\" "
                                   "x2=\"0\" y2=\"%3\">\n"
                                   "      <stop offset=\"0\" stop-color=\"%4\"/>\n"
                                   "      <stop offset=\"1\" stop-color=\"%5\"/>\n"
                                   "    </linearGradient>\n")
                        .arg(id, svgNumber(s.gradientTop), svgNumber(s.gradientBottom), svgColor(s.gradientFrom),
                             svgColor(s.gradientTo));
            fill = QStringLiteral("url(#%1)").arg(id);
        } else if (s.fill.isValid()) {
            fill = svgColor(s.fill);
        }
        QString paint = QStringLiteral("fill=\"%1\"").arg(fill);
        if (s.stroke.isValid()) {
            paint += QStringLiteral(" stroke=\"%1\" stroke-width=\"%2\"")
                         .arg(svgColor(s.stroke), svgNumber(s.strokeWidth));
            if (s.roundStroke)
                paint += QStringLiteral(" stroke-linecap=\"round\" stroke-linejoin=\"round\"");
        }
        if (s.rect.isEmpty()) {
            QString d;
            for (int i = 0; i < s.path.elementCount(); ++i) {
                const QPainterPath::Element e = s.path.elementAt(i);
                const QString xy = svgNumber(e.x) + QLatin1Char(' ') + svgNumber(e.y);
                if (e.type == QPainterPath::MoveToElement)
                    d += (d.isEmpty() ? QString() : QStringLiteral(" ")) + QStringLiteral("M") + xy;
                else if (e.type == QPainterPath::LineToElement)
                    d += QStringLiteral(" L") + xy;
                else if (e.type == QPainterPath::CurveToElement)
                    d += QStringLiteral(" C") + xy;
                else
                    d += QLatin1Char(' ') + xy;
            }
            body += QStringLiteral("  <path d=\"%1\" %2/>\n").arg(d, paint);
        } else {
            QString corner;
            if (s.radius > 0)
                corner = QStringLiteral(" rx=\"%1\" ry=\"%1\"").arg(svgNumber(s.radius));
            body += QStringLiteral("  <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\"%5 %6/>\n")
                        .arg(svgNumber(s.rect.x()), svgNumber(s.rect.y()), svgNumber(s.rect.width()),
                             svgNumber(s.rect.height()), corner, paint);
        }
    }
    const QString svg = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                       "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\" "
                                       "viewBox=\"0 0 64 64\">\n"
                                       "  <title>Krelvo</title>\n"
                                       "  <defs>\n%1  </defs>\n%2</svg>\n")
                            .arg(defs, body);
    return svg.toUtf8();
}

// ---------------------------------------------------------------- writing and checking

[[noreturn]] void fail(const QString& what)
{
    std::fprintf(stderr, "make_assets: %s\n", qPrintable(what));
    std::exit(1);
}

void writeBmp(const QString& dir, const QString& name, const QImage& img)
{
    const QString path = dir + QLatin1Char('/') + name;
    const QImage rgb = img.convertToFormat(QImage::Format_RGB32);
    if (!rgb.save(path, "BMP"))
        fail(QStringLiteral("cannot write %1").arg(path));
    // The program reads these back with exact colour keying; prove the round trip.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot reopen %1").arg(path));
    const QByteArray head = f.read(54);
    if (head.size() < 54 || head.left(2) != "BM" || uchar(head[28]) != 24 || head[30] != 0)
        fail(QStringLiteral("%1 is not an uncompressed 24-bit BMP").arg(path));
    const QImage back(path, "BMP");
    if (back.size() != rgb.size())
        fail(QStringLiteral("%1 reads back with another size").arg(path));
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            if ((back.pixel(x, y) & 0xFFFFFF) != (rgb.pixel(x, y) & 0xFFFFFF))
                fail(QStringLiteral("%1 reads back with other colours at %2,%3").arg(path).arg(x).arg(y));
    std::printf("wrote %s (%dx%d)\n", qPrintable(path), rgb.width(), rgb.height());
}

void writeFile(const QString& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir + QLatin1Char('/') + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        fail(QStringLiteral("cannot write %1").arg(path));
    std::printf("wrote %s (%lld bytes)\n", qPrintable(path), static_cast<long long>(bytes.size()));
}

// Blits a sheet cell with black keyed out.
void blitKeyed(QImage& screen, const QImage& sheet, QRect cell, QPoint at)
{
    for (int y = 0; y < cell.height(); ++y)
        for (int x = 0; x < cell.width(); ++x) {
            const QRgb c = sheet.pixel(cell.x() + x, cell.y() + y) & 0xFFFFFF;
            const int sx = at.x() + x, sy = at.y() + y;
            if (c != 0 && sx >= 0 && sy >= 0 && sx < screen.width() && sy < screen.height())
                screen.setPixel(sx, sy, qRgb(qRed(c), qGreen(c), qBlue(c)));
        }
}

// A still of the window built from the written files: board, tray, sticks, eraser, menu
// button, a date and the held chalk, for judging the art as a whole.
void writePreview(const QString& dir, const QString& target)
{
    auto load = [&](const char* name) {
        QImage i(dir + QLatin1Char('/') + QLatin1String(name), "BMP");
        if (i.isNull())
            fail(QStringLiteral("preview: cannot read %1").arg(QLatin1String(name)));
        return i.convertToFormat(QImage::Format_RGB32);
    };
    const QImage tray = load("Ukezara.bmp"), chalk = load("Chalk.bmp"), eraser = load("Erase.bmp");
    const QImage held = load("MotiChalk.bmp"), hand = load("Hand.bmp"), moji = load("Moji.bmp");

    const board::BoardLayout& l = layout();
    QImage screen(l.width, l.height, QImage::Format_RGB32);
    screen.fill(qRgb(0, 80, 0));
    for (int y = 0; y < l.trayHeight; ++y)
        for (int x = 0; x < l.width; ++x)
            screen.setPixel(x, l.boardHeight() + y, tray.pixel(0, y));
    // The tray with chalk 0 in hand: the other sticks, the resting eraser, the menu button.
    for (const board::TrayItem& item : l.items) {
        if (item.chalk == 0)
            continue;
        const board::Cell& c = item.sprite;
        const QImage& sheet = c.sheet == board::Sheet::Chalk ? chalk : c.sheet == board::Sheet::Erase ? eraser : moji;
        blitKeyed(screen, sheet, QRect(c.sx, c.sy, c.w, c.h), QPoint(c.x, c.y));
    }
    const board::DateSlots& d = l.date;
    constexpr int g = board::DateSlots::glyphSize, dw = board::DateSlots::digitWidth;
    auto digit = [&](int n, int x, int y) { blitKeyed(screen, moji, QRect(dw * n, 0, dw, g), QPoint(x, y)); };
    digit(1, d.column, d.monthY);
    digit(2, d.column + dw, d.monthY);
    blitKeyed(screen, moji, QRect(10 * dw, 0, g, g), QPoint(d.column, d.monthMarkY));
    digit(1, d.column, d.dayY);
    digit(5, d.column + dw, d.dayY);
    blitKeyed(screen, moji, QRect(10 * dw + g, 0, g, g), QPoint(d.column, d.dayMarkY));
    blitKeyed(screen, moji, QRect(g * 2, g, g, g), QPoint(d.column, d.weekdayY)); // Tuesday
    blitKeyed(screen, held, QRect(0, 0, 40, 40), QPoint(400 - 3, 200 - 3));
    blitKeyed(screen, held, QRect(40 * 1, 0, 40, 40), QPoint(300 - 3, 120 - 3));
    blitKeyed(screen, hand, QRect(0, 0, 24, 74), QPoint(600 - 3, 300));
    blitKeyed(screen, eraser, QRect(0, 0, 128, 72), QPoint(200 - 64, 300 - 32));
    // The whole letter sheet too, in the empty upper left of the board.
    blitKeyed(screen, moji, QRect(0, 0, 512, 128), QPoint(20, 20));
    if (!screen.save(target, "PNG"))
        fail(QStringLiteral("cannot write %1").arg(target));
    std::printf("wrote %s\n", qPrintable(target));
}

// ---------------------------------------------------------------- comparing with what is committed

// The PNG icons are drawn by Qt's antialiasing rasteriser, whose SIMD paths (SSE2, AVX2, AVX-512)
// may round a blended pixel differently: the same generator gives one level more or less in a few
// pixels on another CPU. Those are compared by their decoded, premultiplied pixels with this
// tolerance per channel; everything else the program reads (sheets, sound) and the SVG must be the
// same bytes. A real change of a drawing moves edges by far more than two levels.
constexpr int kIconTolerance = 2;

QStringList filesBelow(const QString& root)
{
    QStringList out;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(root).relativeFilePath(it.next());
    out.removeAll(QStringLiteral("LICENSES.md"));
    out.sort();
    return out;
}

QByteArray readAll(const QString& path, bool& ok)
{
    QFile f(path);
    ok = f.open(QIODevice::ReadOnly);
    return ok ? f.readAll() : QByteArray();
}

// Empty when `drawn` matches `committed` under the rules above; otherwise what differs.
QString compareOne(const QString& name, const QString& committed, const QString& drawn)
{
    bool okA = false, okB = false;
    const QByteArray a = readAll(committed, okA), b = readAll(drawn, okB);
    if (!okA || !okB)
        return QStringLiteral("%1: cannot be read").arg(name);
    if (a == b)
        return {};
    if (!name.endsWith(QLatin1String(".png")))
        return QStringLiteral("%1: the bytes differ").arg(name);
    QImage ia, ib;
    if (!ia.loadFromData(a, "PNG") || !ib.loadFromData(b, "PNG"))
        return QStringLiteral("%1: not a readable PNG").arg(name);
    if (ia.size() != ib.size())
        return QStringLiteral("%1: %2x%3 against %4x%5")
            .arg(name)
            .arg(ia.width())
            .arg(ia.height())
            .arg(ib.width())
            .arg(ib.height());
    ia = ia.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ib = ib.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int worst = 0, worstX = 0, worstY = 0, off = 0;
    for (int y = 0; y < ia.height(); ++y)
        for (int x = 0; x < ia.width(); ++x) {
            const QRgb pa = ia.pixel(x, y), pb = ib.pixel(x, y);
            const int d = std::max({std::abs(qRed(pa) - qRed(pb)), std::abs(qGreen(pa) - qGreen(pb)),
                                    std::abs(qBlue(pa) - qBlue(pb)), std::abs(qAlpha(pa) - qAlpha(pb))});
            off += d > 0;
            if (d > worst) {
                worst = d;
                worstX = x;
                worstY = y;
            }
        }
    if (worst > kIconTolerance)
        return QStringLiteral("%1: pixel %2,%3 differs by %4 levels (%5 pixels differ; at most %6 levels allowed)")
            .arg(name)
            .arg(worstX)
            .arg(worstY)
            .arg(worst)
            .arg(off)
            .arg(kIconTolerance);
    std::printf("%s: other bytes, %d pixels within %d levels\n", qPrintable(name), off, kIconTolerance);
    return {};
}

int compareFolders(const QString& committed, const QString& drawn)
{
    const QStringList have = filesBelow(committed), made = filesBelow(drawn);
    if (have != made) {
        std::fprintf(stderr, "make_assets: the generator draws\n  %s\nbut %s holds\n  %s\n",
                     qPrintable(made.join(QLatin1Char(' '))), qPrintable(committed),
                     qPrintable(have.join(QLatin1Char(' '))));
        return 1;
    }
    QStringList differ;
    for (const QString& name : have) {
        const QString why = compareOne(name, committed + QLatin1Char('/') + name, drawn + QLatin1Char('/') + name);
        if (!why.isEmpty())
            differ << why;
    }
    if (!differ.isEmpty()) {
        std::fprintf(stderr, "make_assets: regenerated assets differ from the committed ones:\n  %s\n",
                     qPrintable(differ.join(QStringLiteral("\n  "))));
        return 1;
    }
    std::printf("%lld assets drawn again: sheets, sound and SVG identical, icons within %d levels\n",
                static_cast<long long>(have.size()), kIconTolerance);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--compare"))
        return compareFolders(args[2], args[3]);
    if (args.size() != 2 && !(args.size() == 4 && args[2] == QLatin1String("--preview"))) {
        std::fprintf(stderr,
                     "usage: krelvo-make-assets <output folder> [--preview <file.png>]\n"
                     "       krelvo-make-assets --compare <committed folder> <drawn folder>\n");
        return 2;
    }
    const QString dir = args[1];
    if (!QDir().mkpath(dir))
        fail(QStringLiteral("cannot create %1").arg(dir));

    const Font font = pickFont(QStringLiteral("0123456789月日火水木金土()メニュー"));
    std::printf("lettering font: %s\n", qPrintable(font.description));

    writeBmp(dir, QStringLiteral("Ukezara.bmp"), makeTray());
    writeBmp(dir, QStringLiteral("Chalk.bmp"), makeChalkSheet());
    writeBmp(dir, QStringLiteral("Erase.bmp"), makeEraser());
    writeBmp(dir, QStringLiteral("MotiChalk.bmp"), makeHeldChalkSheet());
    writeBmp(dir, QStringLiteral("Hand.bmp"), makeHand());
    writeBmp(dir, QStringLiteral("Moji.bmp"), makeLetterSheet(font));
    writeFile(dir, QStringLiteral("start0.wav"), makeChalkSound());

    // The window icon, then the desktop's icons: the hicolor sizes and the scalable one.
    const QString iconPath = dir + QStringLiteral("/Krelvo.png");
    if (!makeIcon(64).save(iconPath, "PNG"))
        fail(QStringLiteral("cannot write %1").arg(iconPath));
    std::printf("wrote %s (64x64)\n", qPrintable(iconPath));
    const QString icons = dir + QStringLiteral("/icons");
    if (!QDir().mkpath(icons))
        fail(QStringLiteral("cannot create %1").arg(icons));
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString path = icons + QStringLiteral("/krelvo-%1.png").arg(size);
        if (!makeIcon(size).save(path, "PNG"))
            fail(QStringLiteral("cannot write %1").arg(path));
        std::printf("wrote %s (%dx%d)\n", qPrintable(path), size, size);
    }
    writeFile(icons, QStringLiteral("krelvo.svg"), makeIconSvg());

    if (args.size() == 4)
        writePreview(dir, args[3]);
    return 0;
}
