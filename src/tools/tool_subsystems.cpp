#include "tools/tool_subsystems.h"

#include <algorithm>

#include "logger/program.h"

namespace zum {

ToolParts::ToolParts(ZumProgram& p)
    : p_(p),
      superCheck_(p.ui().screen, p.ui().keyboard, p.ui().popups, p.machine().files()),
      memo_(p.ui().screen, p.ui().keyboard, p.ui().editors, p.ui().popups, p.machine().files()),
      editMode_(p) {}

SuperCheck& ToolParts::superCheck() {
  if (superCheckPending_) {
    superCheckPending_ = false;
    superCheck_.LoadSuperCheckFile(p_.state().settings.spcFileName.view());
  }
  return superCheck_;
}

void ToolParts::startMemoFile() { memo_.OpenMemoFile(p_.logFile().nameWith(".mem")); }

void ToolParts::resetMemos() {
  memo_.ResetMemos(p_.log(), [this] { p_.logFile().rewriteAll(false, false); });
  // The QSO in hand loses its memo with all the others: its number would otherwise name
  // whichever memo is written next.
  p_.state().current.memo = 0;
}

std::vector<std::string> stationCalls(const std::vector<Subsystems::StationMatch>& matches) {
  std::vector<std::string> calls;
  for (const Subsystems::StationMatch& m : matches) {
    std::string_view call = m.qso.callView();
    call = call.substr(0, call.find(' '));
    if (std::find(calls.begin(), calls.end(), call) != calls.end()) continue;
    calls.emplace_back(call);
    if (calls.size() == SuperCheck::kSuperCheck2Rows) break;
  }
  return calls;
}

std::unique_ptr<Subsystems> makeToolSubsystems(ZumProgram& p) { return std::make_unique<ToolSubsystems>(p); }

}  // namespace zum
