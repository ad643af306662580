// Waiting for the real window to reach the screen before a benchmark times it.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QWidget>
#include <QWindow>

// Runs the event loop until the widget's window is exposed; false if it is not within `ms`.
inline bool waitExposed(const QWidget& w, qint64 ms = 5000)
{
    QElapsedTimer up;
    up.start();
    while (!w.windowHandle() || !w.windowHandle()->isExposed()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (up.elapsed() > ms)
            return false;
    }
    return true;
}
