// Black-keyed sprite copy, the rectangle test and the chalk dust.
#include "kona/Unit_Kona.h"

#include "platform/Color.h"
#include "platform/Random.h"
#include "platform/Simd.h"

#include <algorithm>

bool RectsOverlap(TRect A, TRect B)
{
    const std::int32_t l = std::max(A.Left, B.Left);
    const std::int32_t t = std::max(A.Top, B.Top);
    const std::int32_t r = std::min(A.Right, B.Right);
    const std::int32_t b = std::min(A.Bottom, B.Bottom);
    return l < r && t < b;
}

QRect TransDraw(QImage& dest, int X, int Y, int W, int H, const QImage& src, int SrcX, int SrcY)
{
    // Work out the part of the cell that lands on the destination and lies inside the sheet; the
    // mask is computed per pixel on the fly, which gives the same pixels as building one.
    int i0 = 0, j0 = 0, i1 = W, j1 = H;
    i0 = std::max({i0, -X, -SrcX});
    j0 = std::max({j0, -Y, -SrcY});
    i1 = std::min({i1, dest.width() - X, src.width() - SrcX});
    j1 = std::min({j1, dest.height() - Y, src.height() - SrcY});
    if (i0 >= i1 || j0 >= j1)
        return {};
    const uchar* const srcBits = src.constBits();
    uchar* const destBits = dest.bits();
    const qsizetype srcStride = src.bytesPerLine(), destStride = dest.bytesPerLine();
    for (int j = j0; j < j1; ++j) {
        const auto* s = reinterpret_cast<const QRgb*>(srcBits + (SrcY + j) * srcStride) + SrcX;
        auto* d = reinterpret_cast<QRgb*>(destBits + (Y + j) * destStride) + X;
        int i = i0;
#if defined(KRELVO_SSE2)
        // Four pixels at a time: where the sheet is black the destination keeps its own.
        const __m128i rgb = _mm_set1_epi32(0x00ffffff);
        const __m128i opaque = _mm_set1_epi32(int(0xff000000u));
        for (; i + 4 <= i1; i += 4) {
            const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
            const __m128i key = _mm_cmpeq_epi32(_mm_and_si128(sv, rgb), _mm_setzero_si128());
            const __m128i out = _mm_or_si128(_mm_and_si128(key, dv), _mm_andnot_si128(key, _mm_or_si128(sv, opaque)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), out);
        }
#endif
        for (; i < i1; ++i) {
            const QRgb p = s[i];
            if (!isKeyBlack(p))
                d[i] = p | 0xff000000u;
        }
    }
    return QRect(X + i0, Y + j0, i1 - i0, j1 - j0);
}

void ShedKona(TKonaList& list, std::int32_t X, std::int32_t Y, std::int32_t ColorNo)
{
    const int n = Random(2) + 4;
    for (int k = 0; k < n; ++k)
        list.Add(TKona{X, Y, ColorNo});
}

void MoveKona(TKonaList& list, std::int32_t trayTop)
{
    // Every grain moves, in list order with its draws in that order, and every grain that has sunk
    // into the tray leaves in the same tick. This goes with pacing the ticks at 60 a second instead
    // of running them as fast as the machine goes: ending the tick at the first grain that leaves,
    // which the unpaced loop could afford, froze every newer grain in the air whenever strokes shed
    // more than 60 grains a second.
    // Without branches: which way a grain goes is a coin the branch predictor cannot guess, and
    // both ways take exactly one more draw, so the draws stay as they were.
    list.moveAndRemove([trayTop](TKona& k) {
        const int sideways = int(Random(5) <= 2);
        const int step = Random(4 - sideways);
        k.X += sideways * (step - 1);
        k.Y += (1 - sideways) * (step + 4);
        return k.Y > trayTop;
    });
}
