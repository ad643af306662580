// The chalk dust in flight, with its own pace: it falls one step every stepMs, however often it is
// asked to, so a caller that wakes late or early can advance it by the time that passed.
#pragma once

#include "kona/Unit_Kona.h"

class Dust {
public:
    // The fall's pace: a step every sixtieth of a second.
    static constexpr double stepMs = 1000.0 / 60.0;
    // The most steps one advance takes: a second of fall.
    static constexpr int maxCatchUp = 60;

    // Grains below `trayTop` have reached the tray and leave.
    explicit Dust(int trayTop) : trayTop_(trayTop) {}

    // The grains in flight, in the order they were shed.
    TKonaList KonaList;

    // A few grains of chalk `colour` at (X, Y).
    void shed(int X, int Y, int colour) { ShedKona(KonaList, X, Y, colour); }
    // One step of the fall.
    void step() { MoveKona(KonaList, trayTop_); }
    // The fall for `elapsedMs` more: as many whole steps as fit in it with what was left over from
    // the last call, the rest kept for the next, and at most maxCatchUp. Returns the steps taken.
    // No grain in flight: the time is let go, so dust shed later starts from its first step.
    int advance(double elapsedMs);
    bool inFlight() const { return !KonaList.empty(); }
    void clear()
    {
        KonaList.Clear();
        carriedMs_ = 0;
    }

private:
    int trayTop_;
    double carriedMs_ = 0;
};
