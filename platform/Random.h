// The program's one pseudo-random generator; tests swap in a scripted sequence of draws.
#pragma once

#include <deque>
#include <memory>

class RandomSource {
public:
    virtual ~RandomSource() = default;
    // A uniform integer 0..n-1.
    virtual int next(int n) = 0;
};

// Draws a number from the current source.
int Random(int n);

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
