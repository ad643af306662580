// The dust's pace.
#include "app/logic/Dust.h"

int Dust::advance(double elapsedMs)
{
    if (!inFlight()) {
        carriedMs_ = 0;
        return 0;
    }
    if (elapsedMs > 0)
        carriedMs_ += elapsedMs;
    int steps = 0;
    while (carriedMs_ >= stepMs && inFlight() && steps < maxCatchUp) {
        step();
        carriedMs_ -= stepMs;
        ++steps;
    }
    // A caller that slept past the catch-up (the machine suspended) lets the rest go: the dust
    // goes on from where it hung rather than racing through what nobody saw.
    if (steps == maxCatchUp || !inFlight())
        carriedMs_ = 0;
    return steps;
}
