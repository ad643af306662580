// The real main window started in a fresh working directory on a fixed day, its frames counted.
#pragma once

#include "app/ui/Unit_MainWindow.h"
#include "support/FixedClock.h"
#include "support/MainWindowProbe.h"
#include "support/WorkDir.h"

#include <QDate>
#include <QPoint>
#include <QTest>

struct Started {
    WorkDir wd{true};
    FixedClock day{QDate(2026, 12, 15)};
    TfrmMain w{day};
    probes::FrameCounter frames{&w};

    // Start-up, then the window on the screen unless `show` is false.
    bool start(bool show = true)
    {
        if (!w.FormCreate())
            return false;
        if (!show)
            return true;
        w.show();
        return QTest::qWaitForWindowExposed(&w);
    }
    // Dust in flight, falling from the top of the board; a move over the board wakes the ticks.
    void shedDust(int grains)
    {
        for (int i = 0; i < grains; ++i)
            w.state.KonaList.Add(TKona{100 + 5 * i, 10 + i % 20, i % 6});
        QTest::mouseMove(&w, QPoint(400, 300));
    }
};
