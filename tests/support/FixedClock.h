// A clock for tests that always reads the same day.
#pragma once

#include "platform/Clock.h"

class FixedClock final : public Clock {
public:
    explicit FixedClock(QDate day) : day_(day) {}
    QDate today() const override { return day_; }

private:
    QDate day_;
};
