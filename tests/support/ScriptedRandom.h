// Random sources for tests: a scripted sequence of draws, and a scope that puts a source in place.
#pragma once

#include "platform/Random.h"

#include <QString>
#include <cstddef>
#include <deque>
#include <initializer_list>

// Hands out the given draws in order. Each draw is scripted as the range the code must ask for and
// the value it gets, so a draw from the wrong range (Random(4) where Random(3) is meant) is caught
// as surely as a value out of range or a draw past the end. Any of them is misuse: misused() tells,
// and the running test fails when the source goes out of scope.
class ScriptedRandom final : public RandomSource {
public:
    // One draw: Random(range) is asked for and returns value.
    struct Draw {
        int range;
        int value;
    };

    explicit ScriptedRandom(std::initializer_list<Draw> draws = {}) : draws_(draws) {}
    ~ScriptedRandom() override;
    ScriptedRandom(const ScriptedRandom&) = delete;
    ScriptedRandom& operator=(const ScriptedRandom&) = delete;

    void push(int range, int value) { draws_.push_back({range, value}); }
    int next(int n) override;
    int drawn() const { return drawn_; }
    bool misused() const { return !misuse_.isEmpty(); }
    // What was wrong first, for a failure message; empty when nothing was.
    const QString& misuse() const { return misuse_; }
    std::size_t left() const { return draws_.size(); }

private:
    std::deque<Draw> draws_;
    int drawn_ = 0;
    QString misuse_;
};

// Makes `source` the one Random draws from for the lifetime of a scope.
class ScopedRandom {
public:
    explicit ScopedRandom(RandomSource& s) : old_(setRandomSource(&s)) {}
    ~ScopedRandom() { setRandomSource(old_); }
    ScopedRandom(const ScopedRandom&) = delete;
    ScopedRandom& operator=(const ScopedRandom&) = delete;

private:
    RandomSource* old_;
};
