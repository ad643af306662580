// The program's one pseudo-random generator; tests swap in a scripted sequence of draws.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

class RandomSource {
public:
    virtual ~RandomSource() = default;
    // A uniform integer 0..n-1.
    virtual int next(int n) = 0;
};

// The default generator: a 64-bit PCG step.
class PcgRandom final : public RandomSource {
public:
    void seed(std::uint64_t s) { state_ = s * 6364136223846793005ull + 1442695040888963407ull; }
    int next(int n) override
    {
        if (n <= 0)
            return 0;
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        const std::uint32_t x = std::uint32_t(((state_ >> 18) ^ state_) >> 27);
        const std::uint32_t rot = std::uint32_t(state_ >> 59);
        const std::uint32_t r = (x >> rot) | (x << ((32 - rot) & 31));
        return int((std::uint64_t(r) * std::uint64_t(n)) >> 32);
    }

private:
    std::uint64_t state_ = 0x853c49e6748fea9bull;
};

namespace random_detail {
extern PcgRandom defaultSource;
extern RandomSource* current;
} // namespace random_detail

// Draws a number from the current source. Inline, so the dust's many draws per tick cost no call
// when the default generator is in use.
inline int Random(int n)
{
    using namespace random_detail;
    return current == &defaultSource ? defaultSource.PcgRandom::next(n) : current->next(n);
}

// Seeds the default generator from the clock.
void Randomize();

// Makes `source` the one that Random draws from (nullptr: the default generator); returns the old one.
RandomSource* setRandomSource(RandomSource* source);

// Hands out the given values in order; a value out of range for its draw, or a draw past the end,
// is recorded so a test can fail on it.
class ScriptedRandom final : public RandomSource {
public:
    explicit ScriptedRandom(std::initializer_list<int> values = {}) : values_(values) {}
    void push(int v) { values_.push_back(v); }
    int next(int n) override;
    int drawn() const { return drawn_; }
    bool misused() const { return misused_; }
    size_t left() const { return values_.size(); }

private:
    std::deque<int> values_;
    int drawn_ = 0;
    bool misused_ = false;
};

// Installs a scripted source for the lifetime of a scope.
class ScopedRandom {
public:
    explicit ScopedRandom(RandomSource& s) : old_(setRandomSource(&s)) {}
    ~ScopedRandom() { setRandomSource(old_); }
    ScopedRandom(const ScopedRandom&) = delete;
    ScopedRandom& operator=(const ScopedRandom&) = delete;

private:
    RandomSource* old_;
};
