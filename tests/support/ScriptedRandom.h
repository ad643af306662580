// Random sources for tests: a scripted sequence of draws, and a scope that puts a source in place.
#pragma once

#include "platform/Random.h"

#include <cstddef>
#include <deque>
#include <initializer_list>

// Hands out the given values in order; a value out of range for its draw, or a draw past the end,
// is recorded so a test can fail on it.
class ScriptedRandom final : public RandomSource {
public:
    explicit ScriptedRandom(std::initializer_list<int> values = {}) : values_(values) {}
    void push(int v) { values_.push_back(v); }
    int next(int n) override;
    int drawn() const { return drawn_; }
    bool misused() const { return misused_; }
    std::size_t left() const { return values_.size(); }

private:
    std::deque<int> values_;
    int drawn_ = 0;
    bool misused_ = false;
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
