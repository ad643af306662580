// Today's date from the system clock unless a test has fixed it.
#include "platform/Clock.h"

namespace {
QDate fixedToday;
}

QDate Today()
{
    return fixedToday.isValid() ? fixedToday : QDate::currentDate();
}

void setTodayForTesting(QDate date)
{
    fixedToday = date;
}

int DayOfWeek(QDate date)
{
    // Qt counts Monday = 1 .. Sunday = 7.
    return date.dayOfWeek() % 7 + 1;
}
