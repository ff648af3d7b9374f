#pragma once

#include <string>
#include <string_view>

namespace Orv {

// The --version text of `program`: "<program> <version>", then, where the
// build knew it, "commit <12 hex digits>" with "-modified" when the build
// held changes not yet committed; each line ends in a newline. The first
// line alone is the version, as help2man and scripts read it.
std::string versionText(std::string_view program);

}  // namespace Orv
