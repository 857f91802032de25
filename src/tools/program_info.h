// What every zum program answers about itself, GNU style: --help writes its usage on standard
// output, --version its name and version; both end the program with exit status 0 before it
// reads anything else.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/term/console_program.h"

namespace zum {

// The version of the zum programs, as the build names it ("4.1.0").
std::string_view zumVersion();

// What --version writes: "<program> (zum) <version>" ("zum <version>" for zum itself) and a
// line on what the program is.
std::string versionText(std::string_view program);

// --help or --version among the arguments (before a "--"): the usage or the version text
// written to standard output, and 0 to end with. None when the command line holds neither.
std::optional<int> answerInfoOption(std::string_view program, const std::vector<std::string>& args, std::string_view usage,
                                    LineConsole& con);

// The usage of zum itself: its options, the log name, --keys, --help and --version.
std::string zumUsage();

}  // namespace zum
