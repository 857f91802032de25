#include "logger/program.h"

#include <algorithm>

#include "platform/codepage.h"

namespace zum {

ZumProgram::ZumProgram(Machine& m) : m_(m), ui_(m) {}

ZumProgram::~ZumProgram() = default;

void ZumProgram::drawTitleLine() { ui_.screen.WriteAt(23, 1, kAttrYellow, "ZUM  Release CQWPX '99h/v"); }

void ZumProgram::capsLockReminder() {
  if (ui_.keyboard.CapsLockOn()) return;
  Screen& s = ui_.screen;
  s.HideCursor();
  ui_.popups.OpenPopup(18, 7, 58, 11, "", 10, 10);
  s.console().gotoXY(6, 2);
  s.console().write(toCp932("CAPS キーをロックして下さい"));
  m_.delay(3000);
  ui_.popups.ClosePopup();
  s.ShowCursor();
}

void ZumProgram::askLogName() {
  Screen& s = ui_.screen;
  Console& c = s.console();
  c.write(toCp932("ログファイルの名前を入力して下さい。拡張子は必要ありません。"));
  c.writeLine();
  c.write(toCp932("（ディフォルト log）"));
  c.writeLine();
  s.ShowCursor();
  c.window(2, 5, 15, 7);
  s.DrawFrame("File name", s.ActiveFrameSet(), c.textAttr(), c.textAttr());
  EditResult r = ui_.editors.EditField(1, 1, 8, true, true, false, "");
  if (r.escaped) m_.exitProgram(0);
  c.window(1, 1, kScreenCols, kScreenRows);
  s.HideCursor();
  std::string name = r.text;
  // Trailing blanks typed into the field are not part of a file name.
  while (!name.empty() && name.back() == ' ') name.pop_back();
  std::transform(name.begin(), name.end(), name.begin(), [](char ch) {
    return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 32) : ch;
  });
  logName_ = name;
}

void ZumProgram::run() {
  ui_.screen.InitVideo();
  ui_.popups.stack().Clear();
  logName_.clear();

  Console& c = ui_.screen.console();
  c.clearWindow();
  drawTitleLine();
  capsLockReminder();
  c.writeLine();
  c.writeLine();
  if (logName_.empty()) askLogName();
  if (logName_.empty()) logName_ = "log";
}

int runZum(Machine& m) {
  return m.runProgram([&m] {
    ZumProgram program(m);
    program.run();
  });
}

}  // namespace zum
