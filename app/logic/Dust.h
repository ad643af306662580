// The chalk dust in flight. Its pace is the window's frame clock's: a frame steps it once for
// every line of the clock's 60-a-second grid that passed since the last frame (MainState::tick).
#pragma once

#include "kona/Unit_Kona.h"

class Dust {
public:
    // Grains below `trayTop` have reached the tray and leave.
    explicit Dust(int trayTop) : trayTop_(trayTop) {}

    // The grains in flight, in the order they were shed.
    TKonaList KonaList;

    // A few grains of chalk `colour` at (X, Y).
    void shed(int X, int Y, int colour) { ShedKona(KonaList, X, Y, colour); }
    // One step of the fall.
    void step() { MoveKona(KonaList, trayTop_); }
    bool inFlight() const { return !KonaList.empty(); }
    void clear() { KonaList.Clear(); }

private:
    int trayTop_;
};
