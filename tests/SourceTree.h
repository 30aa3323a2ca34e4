// Files of the source tree (the guides, the sample game), for tests that
// hold the code to them: found where the build was configured from, however
// the test program is started.
#pragma once

#include <string>

inline std::string SourcePath(const std::string& relative) {
  return std::string(ORVANE_SOURCE_DIR) + "/" + relative;
}
