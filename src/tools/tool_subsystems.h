// The operator tools and edit mode behind the program's subsystem seam: super check
// partial, memos and edit mode. Derived virtually from Subsystems, so that one class can
// combine it with the other subsystems' parts (each operation has one final overrider).
#pragma once

#include "logger/edit_mode.h"
#include "logger/subsystems.h"
#include "tools/memo.h"
#include "tools/super_check.h"

namespace zum {

class ZumProgram;

class ToolSubsystems : public virtual Subsystems {
 public:
  explicit ToolSubsystems(ZumProgram& p);

  void loadSuperCheckFile() override;
  void startMemoFile() override;

  void editMemo(QsoRecord& qso) override;
  void resetMemos() override;

  void showSuperCheckPartial(const QsoRecord& qso) override { superCheck_.ShowSuperCheckPartial(qso); }
  bool superCheck2Open() override { return superCheck_.superCheck2Open(); }
  void toggleSuperCheck2() override { superCheck_.ToggleSuperCheck2(); }
  void refreshSuperCheck2(const QsoRecord& qso) override { superCheck_.RefreshSuperCheck2(qso); }

  void runEditMode() override { editMode_.runEditMode(); }

  SuperCheck& superCheck() { return superCheck_; }
  Memo& memo() { return memo_; }
  EditMode& editMode() { return editMode_; }

 private:
  ZumProgram& p_;
  SuperCheck superCheck_;
  Memo memo_;
  EditMode editMode_;
};

}  // namespace zum
