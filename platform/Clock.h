// Today's date, from one place that tests can set.
#pragma once

#include <QDate>

QDate Today();

// A fixed "today" for tests; an invalid date goes back to the system clock.
void setTodayForTesting(QDate date);

// 1 = Sunday .. 7 = Saturday.
int DayOfWeek(QDate date);
