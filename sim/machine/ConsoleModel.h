#pragma once
// The PC's screen and keyboard. Text goes to standard output and onto an
// 80x25 grid of character cells with a cursor, which the BIOS video
// functions read and write (int 10h: 09h write character and attribute,
// 02h set cursor, 03h read cursor). Keys come from a queue set by the
// machine file or a test, then from the terminal when standard input is one;
// otherwise no key can come and ReadKey answers -1.

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace sim {

class ConsoleModel {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  struct Cell {
    char character = ' ';
    uint8_t attribute = 0x07;
  };

  void QueueKeys(std::string_view keys);
  bool KeyHit();
  int ReadKey();

  void Write(std::string_view text);
  // int 10h 09h: count copies of a character with an attribute at the cursor;
  // the cursor stays where it is.
  void WriteCell(char character, uint8_t attribute, int count);
  void SetCursor(int row, int column);
  int row() const { return row_; }
  int column() const { return column_; }
  const Cell& cell(int row, int column) const { return cells_[row * kColumns + column]; }
  // Text of a row with trailing blanks removed.
  std::string RowText(int row) const;
  // Whether output also goes to standard output (on by default).
  void SetEcho(bool on) { echo_ = on; }
  bool echo() const { return echo_; }

 private:
  void Put(char character, uint8_t attribute);
  void Scroll();

  std::deque<int> keys_;
  std::array<Cell, kColumns * kRows> cells_{};
  int row_ = 0;
  int column_ = 0;
  bool echo_ = true;
};

}  // namespace sim
