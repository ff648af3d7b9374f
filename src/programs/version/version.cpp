/*
 * Builds the version text: program name and version, then a commit line only when the build
 * recorded a commit.
 */
#include "programs/version/version.h"

#include "git_commit.h"

namespace Orv {

std::string versionText(std::string_view program) {
    std::string text(program);
    text += " " ORVALY_VERSION "\n";
    if (const std::string_view commit = ORVALY_GIT_COMMIT; !commit.empty()) {
        text += "commit ";
        text += commit;
        text += "\n";
    }
    return text;
}

}  // namespace Orv
