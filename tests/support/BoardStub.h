// A stand-in for the program behind the board library dialog: a board of known pixels, the mode,
// and a record of what the dialog did to the board.
#pragma once

#include "files/logic/BoardHost.h"

#include <QImage>
#include <functional>

class BoardStub final : public BoardHost {
public:
    TFileMode mode = TFileMode::Load;
    QImage image;  // the board
    int loads = 0; // boards put up
    // Runs whenever the dialog takes the board to write it.
    std::function<void()> onBoardTaken;
    // Runs before a loaded board is put up (it may throw, as a failing program would).
    std::function<void()> onLoad;

    // A bare board of w x h, in the board's green, as the program starts with.
    void bareBoard(int w, int h)
    {
        image = QImage(w, h, QImage::Format_RGB32);
        image.fill(qRgb(0, 80, 0));
    }

    TFileMode fileMode() const override { return mode; }
    const QImage& board() const override
    {
        if (onBoardTaken)
            onBoardTaken();
        return image;
    }
    void loadBoard(const QImage& loaded) override
    {
        if (onLoad)
            onLoad();
        image = loaded.copy();
        ++loads;
    }
};
