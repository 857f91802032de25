// Sending a DX spot: the frequency and comment fields (FormField, a one-line framed field
// that scrolls sideways, on the DX info form's own pop-up stack), the confirmation, and the
// line "DX <frequency> <call> <comment>" with a CR to the packet link.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "logger/qso_record.h"
#include "platform/short_string.h"
#include "screen/keyboard.h"
#include "screen/popups.h"
#include "screen/screen.h"

namespace zum {

class SerialDriver;
struct Settings;

struct FormField {
  std::uint8_t cursorColumn = 1;  // 1 .. width, inside the visible part
  std::uint8_t scroll = 1;        // index of the first visible character, from 1
  std::uint8_t width = 1;
  std::uint8_t attribute = 0xE1;
  std::uint8_t column = 1, row = 1;  // screen position of the first cell
  ShortString<255> initialText;
  ShortString<255> text;
  bool escaped = false;
  bool insertMode = true;
  // The text index under the cursor, 1 .. one past the last character.
  int position() const { return cursorColumn + scroll - 1; }
};

class DxInfo {
 public:
  DxInfo(SerialDriver& driver, const Settings& settings, Screen& screen, Keyboard& keyboard, Popups& popups);

  // The initial text of the frequency field (a radio's frequency), asked for when the
  // dialogue opens; without a provider the field starts empty.
  void setFrequencyProvider(std::function<std::string()> provider) { frequency_ = std::move(provider); }

  void SendDxInfo(const QsoRecord& record);
  void SendPacketLine(std::string_view text);

  std::unique_ptr<FormField> OpenFormField(int column, int row, int width, std::string_view initialText,
                                           bool insertMode, std::string_view title);
  void EditFormField(FormField& f);
  std::string_view FormFieldText(const FormField& f) const { return f.escaped ? f.initialText.view() : f.text.view(); }
  void CloseFormField(std::unique_ptr<FormField> f);
  // One key on the field (without drawing); false for a key that ends the editing.
  static bool formFieldKey(FormField& f, std::uint16_t key);

 private:
  void draw(const FormField& f);

  SerialDriver& driver_;
  const Settings& settings_;
  Screen& screen_;
  Keyboard& keyboard_;
  Popups& popups_;
  std::function<std::string()> frequency_;
};

}  // namespace zum
