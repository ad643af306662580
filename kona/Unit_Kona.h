// Sprites, dust and the hit test: the small free routines and types the board draws with.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <cstdint>
#include <memory>
#include <vector>

// A half-open rectangle: Right and Bottom are the first column and row outside it.
struct TRect {
    std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    friend bool operator==(const TRect&, const TRect&) = default;
};

bool RectsOverlap(TRect A, TRect B);

// The 1x1 rectangle of a point, as the hit tests use it.
inline TRect PointRect(std::int32_t x, std::int32_t y)
{
    return {x, y, x + 1, y + 1};
}

// Copies the W x H cell at (SrcX, SrcY) of `src` to (X, Y) of `dest`: pure-black sheet pixels leave
// the destination as it was, every other pixel replaces it exactly. Clipped to `dest`; sheet pixels
// outside `src` count as black. Returns the part of `dest` the copied cell covers (empty for none).
QRect TransDraw(QImage& dest, int X, int Y, int W, int H, const QImage& src, int SrcX, int SrcY);

// One grain of chalk dust.
struct TKona {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    std::int32_t ColorNo = 0;
};

// The live dust, in the order it was shed. The list owns its particles by value.
class TKonaList {
public:
    int Count() const { return int(items_.size()); }
    TKona& Items(int i) { return items_[size_t(i)]; }
    const TKona& Items(int i) const { return items_[size_t(i)]; }
    void Add(const TKona& k) { items_.push_back(k); }
    void Delete(int i) { items_.erase(items_.begin() + i); }
    void Clear() { items_.clear(); }
    bool empty() const { return items_.empty(); }
    const std::vector<TKona>& all() const { return items_; }
    // Calls `step` on every particle in list order and removes those for which it returns true,
    // keeping the order of the others; one pass, however many leave.
    template <typename Step> void moveAndRemove(Step step)
    {
        auto kept = items_.begin();
        for (auto it = items_.begin(); it != items_.end(); ++it) {
            if (!step(*it))
                *kept++ = *it;
        }
        items_.erase(kept, items_.end());
    }

private:
    std::vector<TKona> items_;
};

// Sheds 4 or 5 particles at (X, Y) in chalk colour ColorNo.
void ShedKona(TKonaList& list, std::int32_t X, std::int32_t Y, std::int32_t ColorNo);

// One tick of the dust: each particle, in list order, trembles sideways or drops; every one that
// sinks below `trayTop` leaves the list.
void MoveKona(TKonaList& list, std::int32_t trayTop = 432);

// The owning list that holds the chalk sound's WAV image.
class TMemoryStreamList {
public:
    int Add(QByteArray stream)
    {
        items_.push_back(std::make_unique<QByteArray>(std::move(stream)));
        return int(items_.size()) - 1;
    }
    TMemoryStreamList() = default;
    // A copy holds copies of the streams (which share their bytes until either is written).
    TMemoryStreamList(const TMemoryStreamList& other) { *this = other; }
    TMemoryStreamList& operator=(const TMemoryStreamList& other)
    {
        if (this != &other) {
            std::vector<std::unique_ptr<QByteArray>> items;
            for (const auto& s : other.items_)
                items.push_back(std::make_unique<QByteArray>(*s));
            items_ = std::move(items);
        }
        return *this;
    }
    TMemoryStreamList(TMemoryStreamList&&) = default;
    TMemoryStreamList& operator=(TMemoryStreamList&&) = default;
    QByteArray& Items(int i) { return *items_.at(size_t(i)); }
    int Count() const { return int(items_.size()); }

private:
    std::vector<std::unique_ptr<QByteArray>> items_;
};
