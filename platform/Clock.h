// Today's date, read through a clock the program is given, and the weekday numbering it uses.
#pragma once

#include <QDate>

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDate today() const = 0;
};

// The system's date.
class SystemClock final : public Clock {
public:
    QDate today() const override { return QDate::currentDate(); }
};

// The clock a window uses unless it is given another.
const Clock& systemClock();

// 1 = Sunday .. 7 = Saturday.
int DayOfWeek(QDate date);
