// The program's colour value: red in the low byte, then green, then blue, so sums stay plain integers.
#pragma once

#include <QRgb>
#include <cstdint>

using TColor = std::uint32_t;

constexpr TColor RGB(std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    return r + 256u * g + 65536u * b;
}

constexpr QRgb toQRgb(TColor c)
{
    return 0xff000000u | ((c & 0xffu) << 16) | (c & 0xff00u) | ((c >> 16) & 0xffu);
}

constexpr TColor fromQRgb(QRgb p)
{
    return RGB((p >> 16) & 0xffu, (p >> 8) & 0xffu, p & 0xffu);
}

// The sprite key: a pixel is transparent only when all three channels are zero.
constexpr bool isKeyBlack(QRgb p)
{
    return (p & 0x00ffffffu) == 0;
}
