// The floor under zum's start-up: a bare ncurses program that takes the terminal, draws a
// frame and a title line ending in "WPM" (as zum's entry screen does), and echoes the first
// key it reads inside the frame; a second key ends it. An argument gives milliseconds to wait
// before the screen is drawn (zum's start-up pauses).
#include <curses.h>

#include <clocale>
#include <cstdlib>

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  initscr();
  raw();
  noecho();
  keypad(stdscr, TRUE);
  if (argc > 1) napms(std::atoi(argv[1]));
  box(stdscr, 0, 0);
  mvaddstr(0, 22, " floor  CW 30 WPM ");
  move(22, 10);
  refresh();
  addch(static_cast<chtype>(getch()));
  refresh();
  getch();
  endwin();
  return 0;
}
