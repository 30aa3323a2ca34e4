// The exit statuses the game authors' guide (docs/scripting.md) promises,
// read from the guide itself, so that a test holds dovrik to what its
// authors were told rather than to a constant of the code.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "SourceTree.h"

struct GuideStatuses {
  int failure = kUnread, display_lost = kUnread, lua_panic = kUnread, sanitizer_report = kUnread;
  // A signal's status is this plus its number.
  int signal_base = kUnread;
  // What a status the guide does not give reads as: no process ends with it.
  static constexpr int kUnread = -1000;
};

inline const GuideStatuses& StatusesOfTheGuide() {
  static const GuideStatuses statuses = [] {
    GuideStatuses read;
    std::ifstream in(SourcePath("docs/scripting.md"));
    std::stringstream text;
    text << in.rdbuf();
    const std::string guide = text.str();
    // Each status with the words the guide puts before it.
    const struct {
      int GuideStatuses::*status;
      const char* before;
    } kSentences[] = {
        {&GuideStatuses::failure, R"(dovrik ends the game, with exit status )"},
        {&GuideStatuses::display_lost, R"(the display goes away under the game [^:]*: status )"},
        {&GuideStatuses::lua_panic, R"(outside any protected call [^:]*:\s+status )"},
        {&GuideStatuses::sanitizer_report, R"(UBSan\s+ends the process with status )"},
        {&GuideStatuses::signal_base, R"(the shell's status for it,\s+)"},
    };
    for (const auto& sentence : kSentences) {
      std::smatch found;
      if (std::regex_search(guide, found, std::regex(std::string(sentence.before) + "([0-9]+)"))) {
        read.*sentence.status = std::stoi(found[1]);
      } else {
        ADD_FAILURE() << "the guide gives no status after \"" << sentence.before << "\"";
      }
    }
    return read;
  }();
  return statuses;
}
