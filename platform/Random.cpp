// The default generator, seeded from the clock, and the choice of source.
#include "platform/Random.h"

#include <chrono>

namespace random_detail {
StandardRandom defaultSource;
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
