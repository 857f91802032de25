// The operator tools and edit mode behind the program's subsystem seam: super check
// partial, memos and edit mode. `WithTools<Base>` adds them to any other implementation of
// the seam (WithTools<KeyerSubsystems> is the keyer with the tools), so the parts of several
// modules make up one object; `ToolSubsystems` is the tools alone.
#pragma once

#include <memory>
#include <type_traits>

#include "logger/edit_mode.h"
#include "logger/subsystems.h"
#include "tools/memo.h"
#include "tools/super_check.h"

namespace zum {

class ZumProgram;

// The objects behind the tool operations of the seam.
class ToolParts {
 public:
  explicit ToolParts(ZumProgram& p);

  // The super check partial file is read and indexed when it is first used (a list, the
  // SuperCheck2 window), so that the entry line opens without waiting for it.
  void loadSuperCheckFile() { superCheckPending_ = true; }
  void startMemoFile();
  void editMemo(QsoRecord& qso) { memo_.EditMemo(qso); }
  void resetMemos();

  // The super check partial with its file loaded; superCheck2Open() asks without loading.
  SuperCheck& superCheck();
  bool superCheck2Open() const { return superCheck_.superCheck2Open(); }
  Memo& memo() { return memo_; }
  EditMode& editMode() { return editMode_; }

 private:
  ZumProgram& p_;
  bool superCheckPending_ = false;
  SuperCheck superCheck_;
  Memo memo_;
  EditMode editMode_;
};

// The calls of the other positions' matches, each once, at most the rows SuperCheck2 shows.
std::vector<std::string> stationCalls(const std::vector<Subsystems::StationMatch>& matches);

template <typename Base = Subsystems>
class WithTools : public Base {
  static_assert(std::is_base_of_v<Subsystems, Base>);

 public:
  explicit WithTools(ZumProgram& p)
    requires std::is_constructible_v<Base, ZumProgram&>
      : Base(p), tools_(p) {}
  explicit WithTools(ZumProgram& p)
    requires(!std::is_constructible_v<Base, ZumProgram&>)
      : tools_(p) {}

  void loadSuperCheckFile() override { tools_.loadSuperCheckFile(); }
  void startMemoFile() override { tools_.startMemoFile(); }

  void editMemo(QsoRecord& qso) override { tools_.editMemo(qso); }
  void resetMemos() override { tools_.resetMemos(); }

  void showSuperCheckPartial(const QsoRecord& qso) override { tools_.superCheck().ShowSuperCheckPartial(qso); }
  bool superCheck2Open() override { return tools_.superCheck2Open(); }
  void toggleSuperCheck2() override { tools_.superCheck().ToggleSuperCheck2(); }
  void refreshSuperCheck2(const QsoRecord& qso) override {
    tools_.superCheck().RefreshSuperCheck2(qso, stationCalls(this->stationPartials(qso, true, false)));
  }

  void runEditMode() override { tools_.editMode().runEditMode(); }

  ToolParts& tools() { return tools_; }

 private:
  ToolParts tools_;
};

using ToolSubsystems = WithTools<Subsystems>;

// The factory for runZum: the tools alone.
std::unique_ptr<Subsystems> makeToolSubsystems(ZumProgram& p);

}  // namespace zum
