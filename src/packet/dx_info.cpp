/*
 * Asks for a frequency and a comment, has them confirmed and sends the result as one line to the
 * packet port. SendDxInfo opens the frequency field, the comment field and the confirmation, and
 * closes them in reverse. EditFormField feeds each key to formFieldKey, which changes the field's
 * text, cursor and scroll without touching the screen, and redraws the field until Enter or Esc
 * ends the loop.
 */
#include "packet/dx_info.h"

#include "keyer/config.h"
#include "logger/qso_log.h"
#include "packet/serial_driver.h"
#include "platform/term/codepage.h"

namespace zum {

namespace {

// Decides which characters typing can put in a field. Of printable ASCII it refuses + , < > @ [ ]
// ` { | } and ~.
bool accepted(std::uint8_t c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  if (c >= 0xB1 && c <= 0xDF) return true;  // half-width katakana
  return std::string_view(" !\"#$%&'()*-./:;=?\\^_").find(static_cast<char>(c)) != std::string_view::npos;
}

// Advances the text position by one either way: the cursor goes to the right edge first, then the
// text scrolls under it. Callers first make sure there is a character to step over.
void moveRight(FormField& f) {
  if (f.cursorColumn < f.width) {
    ++f.cursorColumn;
  } else {
    ++f.scroll;
  }
}

}  // namespace

DxInfo::DxInfo(SerialDriver& driver, const Settings& settings, Screen& screen, Keyboard& keyboard, Popups& popups)
    : driver_(driver), settings_(settings), screen_(screen), keyboard_(keyboard), popups_(popups) {}

void DxInfo::SendPacketLine(std::string_view text) {
  std::string line(text);
  line.push_back('\r');
  driver_.IWriteCOM(settings_.packetPort, line);
}

void DxInfo::SendDxInfo(const QsoRecord& record) {
  const std::string initial = frequency_ ? frequency_() : std::string();
  auto freq = OpenFormField(10, 10, 10, initial, true, "Frequency");
  EditFormField(*freq);
  const std::string frequency(FormFieldText(*freq));
  // Esc ends the dialogue even when the field started with a radio's frequency.
  if (!frequency.empty() && !freq->escaped) {
    // Esc in this field does not end the dialogue: FormFieldText then gives the empty initial
    // text, and the confirmation follows without a comment.
    auto comment = OpenFormField(15, 12, 25, "", true, "Comment");
    EditFormField(*comment);
    screen_.HideCursor();
    popups_.OpenPopup(20, 13, 51, 16, "", 4, 4);
    screen_.SetHighlightMode(false);
    Console& c = screen_.console();
    c.clearWindow();
    c.writeLine(toCp932(" 送信します。よろしいですか？"));
    c.write("        ESC to cancel        ");
    if (!keyboard_.WaitKeyEsc()) {
      SendPacketLine("DX " + frequency + " " + std::string(makeEntry(record).callText.view()) + " " +
                     std::string(FormFieldText(*comment)));
    }
    popups_.ClosePopup();
    // Both fields are on one stack and ClosePopup is not told which to close, so the comment field
    // must go before the frequency field.
    CloseFormField(std::move(comment));
  }
  CloseFormField(std::move(freq));
  if (popups_.editModeActive()) screen_.SetHighlightMode(true);
  screen_.ShowCursor();
}

std::unique_ptr<FormField> DxInfo::OpenFormField(int column, int row, int width, std::string_view initialText,
                                                 bool insertMode, std::string_view title) {
  // The frame lies around the cells: column 10 and width 10 put its sides on columns 9 and 20, the
  // text on 10 to 19.
  popups_.formStack().OpenPopup(column - 1, row - 1, column + width, row + 1, title, 4, 4);
  auto f = std::make_unique<FormField>();
  f->initialText = initialText;
  f->text = initialText;
  f->insertMode = insertMode;
  f->cursorColumn = 1;
  f->scroll = 1;
  f->escaped = false;
  f->attribute = 0xE1;
  f->column = static_cast<std::uint8_t>(column);
  f->row = static_cast<std::uint8_t>(row);
  f->width = static_cast<std::uint8_t>(width);
  draw(*f);
  return f;
}

void DxInfo::draw(const FormField& f) {
  for (int i = 1; i <= f.width; ++i) {
    // Cell and scroll both count from 1: with scroll 4, cell 1 shows index 3. Cells past the text
    // get a blank, which wipes deleted characters.
    std::size_t idx = static_cast<std::size_t>(f.scroll + i - 2);
    auto ch = static_cast<std::uint8_t>(idx < f.text.size() ? f.text[idx] : ' ');
    screen_.PutCharAt(f.column + i - 1, f.row, f.attribute, ch);
  }
}

bool DxInfo::formFieldKey(FormField& f, std::uint16_t key) {
  if (key == keys::Enter) return false;
  if (key == keys::Esc) {
    f.escaped = true;
    return false;
  }
  const std::size_t len = f.text.size();
  const int p = f.position();
  const auto at = static_cast<std::size_t>(p - 1);
  const std::uint8_t ch = keyChar(key);
  auto left = [&] {
    if (f.cursorColumn > 1) {
      --f.cursorColumn;
    } else if (f.scroll > 1) {
      --f.scroll;
    }
  };
  if (key == keys::GreyInsert) {
    f.insertMode = !f.insertMode;
  } else if (key == keys::GreyLeft) {
    if (p > 1) left();
  } else if (key == keys::GreyRight) {
    if (static_cast<std::size_t>(p) <= len) moveRight(f);
  } else if (key == keys::GreyDelete) {
    if (static_cast<std::size_t>(p) <= len) f.text = std::string(f.text.view()).erase(at, 1);
  } else if (ch == 0xE0 || ch == 0) {
    // other extended keys (the keypad's arrows, Insert and Delete among them) do nothing
  } else if (ch == 0x08) {
    if (p > 1) {
      f.text = std::string(f.text.view()).erase(at - 1, 1);
      left();
    }
  } else if (ch == 0x01) {
    f.cursorColumn = 1;
    f.scroll = 1;
  } else if (ch == 0x19) {
    f.text.clear();
    f.cursorColumn = 1;
    f.scroll = 1;
  } else if (ch == 0x05) {
    if (f.width > len) {
      f.scroll = 1;
      f.cursorColumn = static_cast<std::uint8_t>(len + 1);
    } else {
      // Puts the cursor one past the text, in the last cell: 12 characters at width 10 give scroll
      // 4 and position 10 + 4 - 1 = 13.
      f.cursorColumn = f.width;
      f.scroll = static_cast<std::uint8_t>(len + 2 - f.width);
    }
  } else if (ch == 0x16) {
    f.insertMode = !f.insertMode;
  } else if (ch == 0x02) {
    if (p > 1) left();
  } else if (ch == 0x06) {
    if (static_cast<std::size_t>(p) <= len) moveRight(f);
  } else if (ch == 0x04) {
    if (static_cast<std::size_t>(p) <= len) f.text = std::string(f.text.view()).erase(at, 1);
  } else if (ch == 0x0B) {
    if (at < len) f.text = f.text.view().substr(0, at);
  } else if (accepted(ch)) {
    // The cursor moves only if the character went in, so an insert into a full field of 255
    // characters changes nothing. Overtyping past the last character appends.
    bool stored = false;
    if (f.insertMode) {
      if (len < 255) {
        f.text = std::string(f.text.view()).insert(at, 1, static_cast<char>(ch));
        stored = true;
      }
    } else if (at < len) {
      f.text[at] = static_cast<char>(ch);
      stored = true;
    } else if (p < 256 && len < 255) {
      f.text.push_back(static_cast<char>(ch));
      stored = true;
    }
    if (stored) moveRight(f);
  }
  return true;
}

void DxInfo::EditFormField(FormField& f) {
  for (;;) {
    if (!formFieldKey(f, keyboard_.WaitKey())) return;
    draw(f);
    // gotoXY counts inside the field's window, hence row 1, while draw uses screen positions.
    screen_.console().gotoXY(f.cursorColumn, 1);
  }
}

// The field is destroyed here, so a view got from FormFieldText must be used or copied before.
void DxInfo::CloseFormField(std::unique_ptr<FormField> f) {
  screen_.console().clearWindow();
  popups_.formStack().ClosePopup();
  f.reset();
}

}  // namespace zum
