// The program's one pseudo-random generator, behind an interface another source can stand in for.
#pragma once

#include <cstdint>
#include <random>

class RandomSource {
public:
    virtual ~RandomSource() = default;
    // A uniform integer 0..n-1.
    virtual int next(int n) = 0;
};

// The default source: the standard library's linear congruential engine over 64 bits (Knuth's
// MMIX multiplier and increment; one multiply and one add a draw, cheap enough for the dust's many
// draws a tick). Its top 32 bits, the good ones, are scaled to 0..n-1 by a multiply and a shift;
// the bias, under n / 2^32, is far below anything the dust could show.
class StandardRandom final : public RandomSource {
public:
    using Engine = std::linear_congruential_engine<std::uint64_t, 6364136223846793005u, 1442695040888963407u, 0u>;
    void seed(std::uint64_t s) { engine_.seed(s); }
    int next(int n) override
    {
        if (n <= 0)
            return 0;
        return int(((engine_() >> 32) * std::uint64_t(n)) >> 32);
    }

private:
    Engine engine_;
};

namespace random_detail {
extern StandardRandom defaultSource;
extern RandomSource* current;
} // namespace random_detail

// Draws a number 0..n-1 from the current source (0 when n <= 0). Inline, so the dust's many draws
// per tick cost no call when the default generator is in use.
inline int Random(int n)
{
    using namespace random_detail;
    return current == &defaultSource ? defaultSource.StandardRandom::next(n) : current->next(n);
}

// Seeds the default generator from the clock.
void Randomize();

// Makes `source` the one that Random draws from (nullptr: the default generator); returns the one
// before (nullptr for the default).
RandomSource* setRandomSource(RandomSource* source);
