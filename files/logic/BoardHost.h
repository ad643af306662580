// What the board library dialog needs of the program: its task, the board it saves, and a way to
// put a loaded board up.
#pragma once

#include <QImage>

#include <cstdint>

class BoardHost {
public:
    virtual ~BoardHost() = default;
    // 1: the dialog loads a board; 2: it saves the board.
    virtual std::uint8_t fileMode() const = 0;
    // The board as it is at the moment a save writes it.
    virtual const QImage& board() const = 0;
    // The board takes the pixels of `image`, which has the board's size.
    virtual void loadBoard(const QImage& image) = 0;
};
