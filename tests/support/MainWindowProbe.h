// What tests reach of the main window besides its input and what it shows: a tick on demand, whether
// one is due, its menu commands by name, the frames it presents, its board library dialog.
#pragma once

#include "app/ui/Unit_MainWindow.h"
#include "files/ui/Unit_Files.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QTest>

class MainWindowProbe {
public:
    // Runs one tick now, as the tick timer would.
    static void tick(TfrmMain& w) { w.AEIdle(); }
    // Whether a frame is due (a tick or one for input): false while the ticks rest.
    static bool ticking(const TfrmMain& w) { return w.frames_.due(); }
    // Whether a touch is waiting out its hold (the hold timer runs).
    static bool holding(const TfrmMain& w) { return w.router_.holdTimer_.isActive(); }
    // The hold time of a waiting touch has passed now, as its timer firing would tell.
    static void holdNow(TfrmMain& w)
    {
        InputRouter& input = w.router_;
        if (!input.holdTimer_.isActive())
            return;
        input.touch_.held();
        input.hands_.settle();
        input.syncHoldTimer();
    }
    // The hands lent to fingers and the pen now, the mouse's included, and whether any hand holds
    // a button: both nothing once every pointer is up.
    static int handsLent(const TfrmMain& w) { return w.router_.hands_.lent(); }
    static bool anyHandHolding(const TfrmMain& w) { return w.router_.hands_.anyHolding(); }
    // A hand by its number (0 the mouse's), as the window's pointers write with it.
    static const Hand& hand(const TfrmMain& w, int id) { return w.router_.hands_.hand(id); }
    // Whether a frame for input already handled is still to come.
    static bool inputFramePending(const TfrmMain& w) { return w.frames_.inputPending(); }
};

namespace probes {

// Runs the menu command whose item is named `name` ("mnuAllDel", "mnuToBMP", ...), as picking it
// does; fails the test when the window has no such item.
inline void runMenuCommand(TfrmMain& w, const char* name)
{
    auto* action = w.findChild<QAction*>(QString::fromLatin1(name));
    if (!action)
        QFAIL(qPrintable(QStringLiteral("no menu item %1").arg(QLatin1String(name))));
    action->trigger();
}

// Counts the paint events a widget takes: every frame the main window presents is one.
class FrameCounter final : public QObject {
public:
    explicit FrameCounter(QWidget* watched) { watched->installEventFilter(this); }
    int frames = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++frames;
        return false;
    }
};

// The board library dialog, once the main window has built it (after its first paint); else null.
inline TfrmFiles* libraryDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<TfrmFiles*>(w))
            return dialog;
    return nullptr;
}

} // namespace probes
