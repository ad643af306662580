// The default generator, seeded from the clock, and the scripted one.
#include "platform/Random.h"

#include <chrono>
#include <cstdint>

namespace random_detail {
PcgRandom defaultSource;
RandomSource* current = &defaultSource;
} // namespace random_detail

using random_detail::current;
using random_detail::defaultSource;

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
