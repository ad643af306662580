// The default generator (a 64-bit PCG step, seeded from the clock) and the scripted one.
#include "platform/Random.h"

#include <chrono>
#include <cstdint>

namespace {

class ClockRandom final : public RandomSource {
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

ClockRandom defaultSource;
RandomSource* current = &defaultSource;

} // namespace

int Random(int n)
{
    return current->next(n);
}

void Randomize()
{
    defaultSource.seed(std::uint64_t(std::chrono::system_clock::now().time_since_epoch().count()));
}

RandomSource* setRandomSource(RandomSource* source)
{
    RandomSource* old = current == &defaultSource ? nullptr : current;
    current = source ? source : &defaultSource;
    return old;
}

int ScriptedRandom::next(int n)
{
    ++drawn_;
    if (values_.empty()) {
        misused_ = true;
        return 0;
    }
    const int v = values_.front();
    values_.pop_front();
    if (v < 0 || v >= n) {
        misused_ = true;
        return 0;
    }
    return v;
}
