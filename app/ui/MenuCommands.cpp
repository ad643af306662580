// The popup menu's commands and their guard.
#include "app/ui/MenuCommands.h"

#include "platform/ui/Dialogs.h"

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QWidget>
#include <utility>

MenuCommands::MenuCommands(QWidget* owner, FrameClock& clock) : clock_(clock)
{
    menu_ = new QMenu(owner);
    menu_->setObjectName(QStringLiteral("pop"));
}

void MenuCommands::add(const char* name, const QString& text, std::function<void()> body)
{
    const int command = int(commands_.size());
    commands_.push_back(std::move(body));
    QAction* action = menu_->addAction(text);
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, [this, command] {
        // A pick is signalled from inside the menu's loop; the command runs once that loop has
        // ended, with the frames going again (exec).
        if (open_)
            picked_ = command;
        else
            run(command);
    });
}

void MenuCommands::addSeparator()
{
    menu_->addSeparator();
}

void MenuCommands::clear()
{
    menu_->clear();
    commands_.clear();
}

void MenuCommands::exec(QPoint at, const std::function<void()>& closed)
{
    {
        FrameClock::Hold hold(clock_);
        open_ = true;
        menu_->exec(at);
        open_ = false;
    }
    closed();
    if (const int command = std::exchange(picked_, -1); command >= 0)
        run(command);
}

void MenuCommands::run(int command)
{
    guarded([&] { commands_[size_t(command)](); });
    clock_.wake();
}

int MenuCommands::execHolding(QDialog& dialog)
{
    FrameClock::Hold hold(clock_);
    return dialog.exec();
}
