// The popup menu and its commands, each run under one guard.
#pragma once

#include "app/ui/FrameClock.h"

#include <QObject>
#include <QPoint>
#include <QString>
#include <functional>
#include <vector>

class QDialog;
class QMenu;
class QWidget;

// Every command runs the same way, whether picked in the menu or called by a test: once the menu's
// own loop has ended, with its failure reported at its edge, and the frames woken for what it
// changed. The program's own boxes and the board library dialog share the window's loop, and the
// dust goes on falling behind them; a dialog with a loop of its own (the system's save dialog)
// holds the window's last frame, and is opened through execHolding so the frames stop and start
// again around it in one place.
class MenuCommands final : public QObject {
public:
    MenuCommands(QWidget* owner, FrameClock& clock);

    // Adds the menu item `name` with `text`, which runs `body` when picked.
    void add(const char* name, const QString& text, std::function<void()> body);
    void addSeparator();
    // Takes every command and separator out of the menu.
    void clear();
    // Shows the menu at `at` (a screen position) in its own loop, no frame coming meanwhile; then
    // `closed` runs, then the command picked, if any.
    void exec(QPoint at, const std::function<void()>& closed);
    // Whether the menu's loop runs now.
    bool open() const { return open_; }
    // Runs `dialog` modally with the frames held; returns its result.
    int execHolding(QDialog& dialog);

private:
    void run(int command);

    FrameClock& clock_;
    QMenu* menu_;
    std::vector<std::function<void()>> commands_;
    bool open_ = false;
    // The command picked inside the menu's loop, run once that loop has ended; -1 for none.
    int picked_ = -1;
};
