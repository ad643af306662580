// What the board library dialog needs of the program: its task, the board it saves, and a way to
// put a loaded board up.
#pragma once

#include <QImage>

#include <cstdint>

// What the next showing of the board library dialog is for. The values are those the program has
// always given the task; None only until the menu first opens the dialog.
enum class TFileMode : std::uint8_t {
    None = 0,
    Load = 1,
    Save = 2,
};

class BoardHost {
public:
    virtual ~BoardHost() = default;
    // Whether the dialog loads a board or saves the board.
    virtual TFileMode fileMode() const = 0;
    // The board as it is at the moment a save writes it.
    virtual const QImage& board() const = 0;
    // The board takes the pixels of `image`, which has the board's size.
    virtual void loadBoard(const QImage& image) = 0;
};
