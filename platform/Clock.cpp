// The system clock and the weekday numbering.
#include "platform/Clock.h"

const Clock& systemClock()
{
    static const SystemClock clock;
    return clock;
}

int DayOfWeek(QDate date)
{
    // Qt counts Monday = 1 .. Sunday = 7.
    return date.dayOfWeek() % 7 + 1;
}
