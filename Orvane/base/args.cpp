/*
 * Keeps a registry of typed flags under normalised names, each linking a caller's variable, a
 * default and a slot that records where the value came from. ParseArgs resets every flag, gathers
 * entries from the settings file and then from the run of "--" arguments after argv[start],
 * applies them in that order so command-line values win, removes those arguments from argv and
 * runs the post-parse callbacks. The registry, start index, settings path and callback list are
 * function-local statics, so that ArgLink objects in other units can register during static
 * initialisation. An unknown name or an ill-formed value stops the program through CHECK.
 */
#include "Orvane/base/args.h"

#include <boost/bind/bind.hpp>

#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <utility>

#include "Orvane/base/debug.h"
#include "Orvane/base/parse.h"
#include "Orvane/base/startup_hooks.h"
#include "Orvane/base/util.h"
#include "Wexel/Base.h"
#include "Wexel/platform/Os.h"

// Unit label passed to WX_LOG.
#define ORVANE_UNIT "Orvane/args"

using std::string;

namespace {

// Index into argv after which flag arguments begin; ParseArgsHook passes it to ParseArgs.
int& StartIndex() {
  static int index = 0;
  return index;
}

// Function-local so a registrar in another unit may set it during static
// initialisation, before this unit's own statics exist.
string& SettingsFile() {
  static string path;
  return path;
}

const InitHook kParseArgsHook(ParseArgsHook, 0);

// Only the link and default fields of the flag's own type are set, through the member pointers, so
// one body serves all four types; the map assignment replaces any earlier flag with the same key,
// so "Max-Speed" and "maxspeed" are one flag.
template <typename T>
void Register(const string& name, int type, T* LinkData::*link_field, T LinkData::*default_field,
              T* link, const T& default_value, int* found, const string& description) {
  LinkData data;
  data.type = type;
  data.description = description;
  data.found = found;
  data.*link_field = link;
  data.*default_field = default_value;
  GetArgMap()[NormalizeArgName(name)] = std::move(data);
}

// Fails a CHECK for any entry whose type lies outside kArgBool..kArgFloat; it runs before any
// entry is applied and again after the callbacks.
void CheckTypes() {
  for (const auto& entry : GetArgMap()) {
    const int type = entry.second.type;
    if (type < kArgBool || type > kArgFloat) CHECK(0);
  }
}

// Every flag, given or not, returns to its default and kArgNotGiven, so a second ParseArgs keeps
// nothing from the first.
void ResetToDefaults() {
  for (auto& entry : GetArgMap()) {
    LinkData& ld = entry.second;
    switch (ld.type) {
      case kArgBool: *ld.bool_link = ld.bool_default; break;
      case kArgString: *ld.str_link = ld.str_default; break;
      case kArgInt: *ld.int_link = ld.int_default; break;
      case kArgFloat: *ld.float_link = ld.float_default; break;
      default: CHECK(0);
    }
    *ld.found = kArgNotGiven;
  }
}

// One entry without its leading "--", and the ArgSource value that ends up in the flag's found
// slot.
struct Entry {
  string text;
  int source;
};

// Far beyond any settings a player writes; a larger file is broken and would
// be held whole.
constexpr size_t kMaxSettingsBytes = size_t(1) << 20;

// An empty path, or a file that cannot be opened as a regular file, adds no entries; otherwise the
// file is read whole, in 4096-byte chunks, before any line is split.
void ReadSettingsFile(const string& path, std::vector<Entry>& entries) {
  if (path.empty()) return;
  // A regular file only: a FIFO there would hold up every start.
  std::unique_ptr<FILE, int (*)(FILE*)> file(Os::OpenRegularFile(path, false), fclose);
  if (!file) return;
  string text;
  char buffer[4096];
  // fread returns 0 both at end of file and on a read error, and either ends the loop.
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, file.get())) > 0;) {
    text.append(buffer, n);
    if (text.size() > kMaxSettingsBytes) {
      WX_LOG(ORVANE_UNIT, "%s\n", TooLargeMessage(path, kMaxSettingsBytes, "settings file").c_str());
      CHECK(0);
    }
  }
  std::istringstream lines(text);
  string line;
  // Each line that GetLineCommentless yields becomes one entry, in file order, ahead of every
  // command-line entry.
  while (lines && GetLineCommentless(lines, line, nullptr)) {
    entries.push_back({line, kArgFromSettings});
  }
}

// The entry as the log can show it: a 0 byte would cut the line short and
// hide part of the name that was looked up.
string Printable(const string& text) {
  string shown;
  for (char c : text) shown += c == '\0' ? string("\\0") : string(1, c);
  return shown;
}

// Case folding is ASCII only; the caller guarantees at least two characters.
bool IsAsciiLetterPair(const string& text, char lower0, char lower1) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  return lower(text[0]) == lower0 && lower(text[1]) == lower1;
}

// "nofullscreen" drops "no" and sets the bool false, "fullscreen=false" also sets false, and
// "nofullscreen=true" fails a CHECK; any name beginning with "no" loses those letters, so
// "notes=a" is looked up as "tes".
void ApplyEntry(const Entry& entry) {
  string text = entry.text;
  const bool isBoolNo = text.size() > 1 && IsAsciiLetterPair(text, 'n', 'o');
  if (isBoolNo) text.erase(0, 2);

  // Only the first '=' splits, so "path=a=b" gives name "path" and value "a=b"; eq points into
  // text and is valid only while text lives.
  const size_t split = text.find('=');
  const char* eq = split == string::npos ? nullptr : text.c_str() + split + 1;
  const string name = split == string::npos ? text : text.substr(0, split);

  auto found = GetArgMap().find(NormalizeArgName(name));
  if (found == GetArgMap().end()) {
    WX_LOG(ORVANE_UNIT, "Invalid commandline argument %s\n", Printable(text).c_str());
    CHECK(0);
  }
  LinkData& ld = found->second;
  // A bool takes a bare name (true) or exactly "=true" or "=false"; every other type needs
  // "=value" and refuses the "no" prefix.
  switch (ld.type) {
    case kArgBool:
      CHECK(!eq || string(eq) == "true" || string(eq) == "false");
      CHECK(!eq || !isBoolNo);
      CHECK(ld.bool_link);
      *ld.bool_link = !(isBoolNo || (eq && string(eq) == "false"));
      break;
    case kArgString:
      CHECK(!isBoolNo && eq);
      CHECK(ld.str_link);
      *ld.str_link = eq;
      break;
    case kArgInt:
      CHECK(!isBoolNo && eq);
      CHECK(ld.int_link);
      *ld.int_link = ParseLeadingInt(eq);
      break;
    case kArgFloat:
      CHECK(!isBoolNo && eq);
      CHECK(ld.float_link);
      *ld.float_link = static_cast<float>(ParseLeadingDouble(eq));
      break;
    default:
      CHECK(0);
  }
  *ld.found = entry.source;
}

// The variable's pointer is bound now; the callback runs after every entry of each ParseArgs call
// has been applied.
template <typename T>
void AddCallback(T* variable, const boost::function<void(T*)>& function) {
  GetPostParseCallbacks().push_back(boost::bind(function, variable));
}

}  // namespace

ArgLink::ArgLink(const string& name, bool* link, int* found, bool default_value,
                 const string& description) {
  Register(name, kArgBool, &LinkData::bool_link, &LinkData::bool_default, link, default_value,
           found, description);
}

ArgLink::ArgLink(const string& name, string* link, int* found, const string& default_value,
                 const string& description) {
  Register(name, kArgString, &LinkData::str_link, &LinkData::str_default, link, default_value,
           found, description);
}

ArgLink::ArgLink(const string& name, int* link, int* found, int default_value,
                 const string& description) {
  Register(name, kArgInt, &LinkData::int_link, &LinkData::int_default, link, default_value, found,
           description);
}

ArgLink::ArgLink(const string& name, float* link, int* found, float default_value,
                 const string& description) {
  Register(name, kArgFloat, &LinkData::float_link, &LinkData::float_default, link, default_value,
           found, description);
}

// Digits, punctuation and non-ASCII bytes are dropped, so "Max_Speed2" gives "maxspeed", and a
// name with no letters gives the empty key.
string NormalizeArgName(const string& name) {
  string key;
  for (char c : name) {
    if (c >= 'a' && c <= 'z') key += c;
    if (c >= 'A' && c <= 'Z') key += static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

// A function-local static, so it exists before any ArgLink in another unit registers during static
// initialisation.
std::map<string, LinkData>& GetArgMap() {
  static std::map<string, LinkData> registry;
  return registry;
}

std::map<string, string> GetArgDescriptions() {
  std::map<string, string> descriptions;
  for (const auto& entry : GetArgMap()) descriptions[entry.first] = entry.second.description;
  return descriptions;
}

void SetArgStartIndex(int index) { StartIndex() = index; }

void SetArgSettingsFile(const string& path) { SettingsFile() = path; }

void ParseArgs(int* argc, char*** argv, int start, const string& settings_file) {
  ResetToDefaults();
  CheckTypes();

  std::vector<Entry> entries;
  ReadSettingsFile(settings_file, entries);
  char** args = *argv;
  // Only the unbroken run of "--" arguments right after argv[start] counts: with start 0 and argv
  // {prog, --a, --b, file, --c}, a and b become entries while file and --c stay.
  int next = start + 1;
  for (; next < *argc && strncmp(args[next], "--", 2) == 0; ++next)
    entries.push_back({args[next] + 2, kArgFromCommandLine});

  // In that example consumed is 2, "file" and "--c" move to positions 1 and 2, argc drops from 5
  // to 3 and argv[3] becomes null.
  const int consumed = next - (start + 1);
  if (consumed > 0) {
    for (int i = next; i < *argc; ++i) args[i - consumed] = args[i];
    *argc -= consumed;
    args[*argc] = nullptr;
  }

  // Settings entries come first in the vector, so a command-line value for the same flag
  // overwrites them; callbacks see only the final values.
  for (const Entry& entry : entries) ApplyEntry(entry);
  for (const auto& callback : GetPostParseCallbacks()) callback();
  CheckTypes();
}

void ParseArgsHook(int* argc, char*** argv) { ParseArgs(argc, argv, StartIndex(), SettingsFile()); }

void AddPostParseCallback(bool* variable, const boost::function<void(bool*)>& function) {
  AddCallback(variable, function);
}
void AddPostParseCallback(string* variable, const boost::function<void(string*)>& function) {
  AddCallback(variable, function);
}
void AddPostParseCallback(int* variable, const boost::function<void(int*)>& function) {
  AddCallback(variable, function);
}
void AddPostParseCallback(float* variable, const boost::function<void(float*)>& function) {
  AddCallback(variable, function);
}

std::vector<boost::function<void()>>& GetPostParseCallbacks() {
  static std::vector<boost::function<void()>> callbacks;
  return callbacks;
}
