/*
 * Keeps the console's text grid and its key source. Write sends text through Put, which handles
 * newline, carriage return and backspace and scrolls the grid when the cursor passes the last row.
 * WriteCell fills cells without moving the cursor. Keys come first from the queue and only then
 * from a terminal on standard input.
 */
#include "sim/machine/ConsoleModel.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

namespace sim {
namespace {

bool TerminalInput() { return isatty(STDIN_FILENO) != 0; }

// One key from the terminal, without echo and without waiting for a line.
int ReadTerminalKey() {
  // VMIN 1 with VTIME 0 makes read wait for exactly one byte; the saved settings are restored
  // whether or not a byte came, so the terminal is left as it was found.
  termios saved{};
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return -1;
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  unsigned char key = 0;
  const ssize_t got = read(STDIN_FILENO, &key, 1);
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  return got == 1 ? key : -1;
}

}  // namespace

void ConsoleModel::QueueKeys(std::string_view keys) {
  for (char key : keys) keys_.push_back(static_cast<unsigned char>(key));
}

bool ConsoleModel::KeyHit() {
  if (!keys_.empty()) return true;
  if (!TerminalInput()) return false;
  pollfd input{STDIN_FILENO, POLLIN, 0};
  // A zero timeout makes this a check only: it never waits for a key.
  return poll(&input, 1, 0) > 0;
}

int ConsoleModel::ReadKey() {
  if (!keys_.empty()) {
    const int key = keys_.front();
    keys_.pop_front();
    return key;
  }
  return TerminalInput() ? ReadTerminalKey() : -1;
}

void ConsoleModel::Write(std::string_view text) {
  if (echo_) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
  // Every written character gets attribute 0x07, the same as a blank cell.
  for (char c : text) Put(c, 0x07);
}

void ConsoleModel::WriteCell(char character, uint8_t attribute, int count) {
  int row = row_;
  int column = column_;
  // Cells wrap to the next row but stop at the bottom instead of scrolling: 100 copies from row
  // 24, column 0 fill that row's 80 cells and drop the other 20.
  for (int i = 0; i < count && row < kRows; ++i) {
    cells_[row * kColumns + column] = {character, attribute};
    if (++column == kColumns) {
      column = 0;
      ++row;
    }
  }
  if (echo_) {
    std::string text(static_cast<size_t>(count), character);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
}

void ConsoleModel::SetCursor(int row, int column) {
  // A position outside the 80x25 grid is ignored and the cursor keeps its old place.
  if (row >= 0 && row < kRows && column >= 0 && column < kColumns) {
    row_ = row;
    column_ = column;
  }
}

std::string ConsoleModel::RowText(int row) const {
  std::string text;
  for (int c = 0; c < kColumns; ++c) text += cells_[row * kColumns + c].character;
  // For an all-blank row find_last_not_of gives npos, npos + 1 wraps to 0 and the whole text is
  // erased, leaving an empty string.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

void ConsoleModel::Put(char character, uint8_t attribute) {
  switch (character) {
    case '\n':
      column_ = 0;
      if (++row_ == kRows) Scroll();
      return;
    case '\r':
      column_ = 0;
      return;
    // Backspace only moves left and leaves the cell as it was; at column 0 it stays and does not
    // go to the previous row.
    case '\b':
      if (column_ > 0) --column_;
      return;
    default:
      break;
  }
  cells_[row_ * kColumns + column_] = {character, attribute};
  if (++column_ == kColumns) {
    column_ = 0;
    if (++row_ == kRows) Scroll();
  }
}

void ConsoleModel::Scroll() {
  // Rows 1 to 24 move up by one, the last row becomes blanks with attribute 0x07, and the cursor
  // stays on that last row.
  for (int i = 0; i < (kRows - 1) * kColumns; ++i) cells_[i] = cells_[i + kColumns];
  for (int i = (kRows - 1) * kColumns; i < kRows * kColumns; ++i) cells_[i] = Cell{};
  row_ = kRows - 1;
}

}  // namespace sim
