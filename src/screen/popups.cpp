#include "screen/popups.h"

#include <algorithm>

#include "platform/term/codepage.h"

namespace zum {

namespace {

// The help pages as they are shown, line by line (leading blanks place a line in its column).
constexpr const char* kHelpUtf8[kHelpPages][kHelpLines] = {
    {
        "●入力操作",
        "    Ctrl A   : フィールドの最初へ移動",
        "    Ctrl E   : フィールドの最後へ移動",
        "    Ctrl C   : カーソル位置以降を削除",
        "    Ctrl D   : カーソル下削除",
        "    Ctrl F   : カーソルを右へ移動",
        "    Ctrl B   : カーソルを左へ移動",
        "    Ctrl W   : 現フィールドクリア",
        "  　Ctrl K   : 現ＱＳＯクリア",
        "",
        "●ＱＳＯ操作",
        "    b        : バンド切り替え (IARU)",
        "    p        : 送信パワー切り替え (ARRL DX)",
        "    s        : ＲＳ（Ｔ）切り替え",
        "    t        : 時間更新",
        "    v        : 時間直接入力",
        "    Ctrl O   : 時間を１分進める",
        "    Ctrl P   : 時間を１分遅らせる",
        "    Ctrl F1  : バンドダウン",
        "    Ctrl F2  : バンドアップ",
        "    Ctrl F3  : シリアルナンバー減 (WPX)",
    },
    {
        "    Ctrl F4  : シリアルナンバー増 (WPX)",
        "",
        "●ＣＷ関係",
        "    y   　   : ＣＷスピードアップ",
        "  　u        : ＣＷスピードダウン",
        "    z        : ＣＷ時のＣＱループ送信",
        "    i, Alt K : キーボードモード",
        "    Ctrl T   : サイドトーン On / Off",
        "     Alt C   : ＣＷ関連機能の変更メニュー",
        "  　F1..F8   : ＣＷメッセージを送信",
        "    Shift ",
        "    F1..F8   : 該当ＣＷメッセージの変更",
        "    Ctrl R   : パドルの長短点反転",
        "    Ctrl Q   : パドル入力取り込み On / Off",
        "",
        "●パーシャルチェック",
        "  　F10      : ﾊﾟｰｼｬﾙﾁｪｯｸ（同じバンドのみ）",
        "    Shift F10: ﾊﾟｰｼｬﾙﾁｪｯｸ（他のバンド含）",
        "  　Ctrl F10 ",
        "    NFER, ^  : スーパーチェック",
        "    Ctrl NFER: スーパーチェック２",
    },
    {
        "●その他",
        "    _        : サブ画面表示",
        "  　h,HELP,",
        "     Alt H   : コマンドヘルプ表示",
        "  　Ctrl Y   : ＱＳＯを削除（ｴﾃﾞｨｯﾄﾓｰﾄﾞで）",
        "     Alt B   : データのバックアップ作成",
        "     Alt L   : 残りメモリー量表示",
        "     Alt O   : オペレーターリスト (ACAG,JA)",
        "     Alt S   : スクラッチシート",
        "     Alt T   : ターミナル",
        "     Alt X   : 終了",
        "  　 Alt Z   : マルチ交信状況",
        "     Alt M   : プリフィックスマップ ",
        "",
        "",
        "",
        "",
        "",
        "",
        "",
        "",
    },
};

constexpr const char* kMainMenuUtf8[] = {"   バックアップ   ", "      再計算      ", "   ＣＷ関係設定   ", " 　  　メモ       ",
                                         "    メモ初期化    ", "  プリフィックス  ", "       終了       "};
constexpr const char* kBandMenuUtf8[] = {"    1.9    ", "    3.5    ", " 　 7      ", "    14     ", "    21     ", "    28     "};
constexpr const char* kPacketMenuUtf8[] = {"     Terminal     ", "     DX spots     ", "   Announcements  ", "   Send DX info   "};

template <std::size_t N>
std::vector<std::string> convertAll(const char* const (&items)[N]) {
  std::vector<std::string> out;
  for (const char* s : items) out.push_back(toCp932(s));
  return out;
}

}  // namespace

// ---------------------------------------------------------------- the pop-up stack

int PopupStack::depth() const {
  int n = 0;
  for (const PopupRecord* p = top_.get(); p; p = p->below.get()) ++n;
  return n;
}

void PopupStack::redrawTop(bool covered) {
  PopupRecord& p = *top_;
  // Redrawing the frame sets the window anew, which homes the cursor: keep the cursor where
  // the pop-up's owner left it, so that nesting leaves the console state as it was.
  Console& c = screen_.console();
  const int col = c.whereX();
  const int row = c.whereY();
  screen_.UnframeWindow();
  if (covered) {
    screen_.DrawFrame(p.title.view(), screen_.InactiveFrameSet(), p.frameAttr, p.frameAttr);
  } else {
    screen_.DrawFrame(p.title.view(), screen_.ActiveFrameSet(), p.titleAttr, p.frameAttr);
  }
  c.setCursorRaw(col, row);
}

void PopupStack::OpenPopup(int left, int top, int right, int bottom, std::string_view title, std::uint8_t titleAttr,
                           std::uint8_t frameAttr) {
  if (top_) redrawTop(true);
  auto rec = std::make_unique<PopupRecord>();
  rec->saved = screen_.GetWindowState();
  rec->title = title;  // cut to 63
  rec->titleAttr = titleAttr;
  rec->frameAttr = frameAttr;
  screen_.console().window(left, top, right, bottom);
  screen_.SaveWindowRect(rec->savedCells);
  screen_.DrawFrame(rec->title.view(), screen_.InactiveFrameSet(), titleAttr, frameAttr);
  rec->below = std::move(top_);
  top_ = std::move(rec);
}

void PopupStack::ClosePopup() {
  if (!top_) return;
  screen_.UnframeWindow();
  screen_.RestoreWindowRect(top_->savedCells);
  screen_.SetWindowState(top_->saved);
  std::unique_ptr<PopupRecord> below = std::move(top_->below);
  top_ = std::move(below);
  if (top_) redrawTop(false);
}

// ---------------------------------------------------------------- menus, help, memory

Popups::Popups(Screen& screen, Keyboard& keyboard)
    : screen_(screen), keyboard_(keyboard), stack_(screen), formStack_(screen) {
  lastChoice_.fill(1);
  for (int p = 0; p < kHelpPages; ++p) {
    for (int l = 0; l < kHelpLines; ++l) {
      help_[static_cast<std::size_t>(p)][static_cast<std::size_t>(l)] = ShortString<45>(toCp932(kHelpUtf8[p][l])).str();
    }
  }
  mainMenu_ = convertAll(kMainMenuUtf8);
  bandMenu_ = convertAll(kBandMenuUtf8);
  packetMenu_ = convertAll(kPacketMenuUtf8);
}

int Popups::ChooseFromMenu(int menuNumber, const std::vector<std::string>& items, int left, int top) {
  screen_.SetHighlightMode(false);
  const auto slot = static_cast<std::size_t>(std::clamp(menuNumber, 1, kMenuCount) - 1);
  int count = 0;
  int longest = 0;
  std::vector<std::string> shown;
  for (const auto& item : items) {
    if (item.empty() || count == kMaxMenuItems) break;
    shown.push_back(ShortString<20>(item).str());
    longest = std::max(longest, static_cast<int>(shown.back().size()));
    ++count;
  }
  int selection = lastChoice_[slot];
  if (selection < 1 || selection > count) selection = 1;
  screen_.HideCursor();
  stack_.OpenPopup(left, top, left + longest + 2, top + count + 1, "Menu", 4, 4);
  screen_.console().clearWindow();
  for (int i = 1; i <= count; ++i) screen_.WriteAt(left + 1, top + i, kAttrBrightWhite, shown[static_cast<std::size_t>(i - 1)]);
  auto highlight = [&](bool on) {
    if (count == 0) return;
    const std::string& item = shown[static_cast<std::size_t>(selection - 1)];
    if (on) {
      screen_.SetHighlightMode(true);
      screen_.WriteAt(left + 1, top + selection, kAttrMenuHighlight, item);
      screen_.SetHighlightMode(false);
    } else {
      screen_.WriteAt(left + 1, top + selection, kAttrBrightWhite, item);
    }
  };
  highlight(true);
  for (;;) {
    std::uint16_t key = keyboard_.WaitKey();
    if (key == keys::Esc) {
      selection = 0;
    } else if (count > 0 && (key == keys::Up || key == keys::GreyUp)) {
      highlight(false);
      selection = selection == 1 ? count : selection - 1;
      highlight(true);
    } else if (count > 0 && (key == keys::Down || key == keys::GreyDown)) {
      highlight(false);
      selection = selection == count ? 1 : selection + 1;
      highlight(true);
    }
    if (key == keys::Enter || selection == 0) break;
  }
  if (count == 0) selection = 0;
  if (selection != 0) lastChoice_[slot] = selection;
  stack_.ClosePopup();
  if (editModeActive()) screen_.SetHighlightMode(true);
  screen_.ShowCursor();
  return selection;
}

void Popups::drawHelpPage() {
  for (int l = 1; l <= kHelpLines; ++l) screen_.WriteAt(35, 2 + l, kAttrGrey, helpLine(helpPage_, l));
  screen_.WriteAt(77, 2, kAttrLightCyan, std::string(1, static_cast<char>('0' + helpPage_)));
}

void Popups::ShowHelpPages(bool editModeActive) {
  screen_.HideCursor();
  screen_.SetHighlightMode(false);
  stack_.OpenPopup(33, 2, 80, 24, "", 4, 4);
  screen_.console().clearWindow();
  drawHelpPage();
  screen_.WriteAt(60, 24, kAttrYellow, "PageUp,PageDown,ESC");
  screen_.WriteAt(36, 2, kAttrYellow, "Help");
  screen_.WriteAt(72, 2, kAttrLightCyan, "Page");
  screen_.console().textColor(7);
  std::uint16_t key = keyboard_.WaitKey();
  for (;;) {
    if (key == keys::Esc) break;
    if (key == keys::PageDown || key == keys::GreyPageDown) {
      helpPage_ = helpPage_ == kHelpPages ? 1 : helpPage_ + 1;
      screen_.console().clearWindow();
      drawHelpPage();
    } else if (key == keys::PageUp || key == keys::GreyPageUp) {
      helpPage_ = helpPage_ == 1 ? kHelpPages : helpPage_ - 1;
      screen_.console().clearWindow();
      drawHelpPage();
    }
    // The following keys wait with idle calls too, so the background work goes on while
    // the help is read.
    key = keyboard_.WaitKey();
  }
  stack_.ClosePopup();
  if (editModeActive) screen_.SetHighlightMode(true);
  screen_.ShowCursor();
}

void Popups::ShowMemoryLeft() {
  screen_.HideCursor();
  stack_.OpenPopup(20, 5, 66, 9, "Memory Left", 10, 10);
  Console& c = screen_.console();
  c.clearWindow();
  c.gotoXY(2, 2);
  // The line holds 44 characters: the machine's available memory (gigabytes today) is
  // shown capped at 999999 bytes, so that the text stays inside the box.
  constexpr std::uint64_t kMostShown = 999999;
  const std::uint64_t free = std::min(screen_.machine().freeHeapBytes(), kMostShown);
  c.write(std::to_string(free));
  c.write(" bytes available for ");
  c.textColor(14);
  c.write(std::to_string(free / 80));
  c.textColor(7);
  c.write(" more QSOs");
  c.writeLine();
  keyboard_.WaitKeyEsc();
  stack_.ClosePopup();
  screen_.ShowCursor();
}

}  // namespace zum
