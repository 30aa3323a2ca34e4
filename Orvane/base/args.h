// Flags: named, typed settings that units register by a static ArgLink and
// that ParseArgs fills from the settings file, then from the "--" arguments
// at the front of the command line.
#pragma once

#include <boost/function.hpp>

#include <map>
#include <string>
#include <vector>

enum ArgType : int { kArgBool = 0, kArgString = 1, kArgInt = 2, kArgFloat = 3 };

// Where a flag's value came from, as written to its `found` variable.
enum ArgSource : int { kArgNotGiven = 0, kArgFromSettings = 1, kArgFromCommandLine = 2 };

struct LinkData {
  int type = -1;
  std::string description;
  int* found = nullptr;

  std::string str_default;
  int int_default = 0;
  bool bool_default = false;
  float float_default = 0;

  // Only the link of the flag's type is set.
  std::string* str_link = nullptr;
  int* int_link = nullptr;
  bool* bool_link = nullptr;
  float* float_link = nullptr;
};

// Registers a flag under NormalizeArgName(name), replacing any earlier one
// with that key. The variables must live for the whole run; they are not
// written until ParseArgs runs.
class ArgLink {
 public:
  ArgLink(const std::string& name, bool* link, int* found, bool default_value,
          const std::string& description);
  ArgLink(const std::string& name, std::string* link, int* found,
          const std::string& default_value, const std::string& description);
  ArgLink(const std::string& name, int* link, int* found, int default_value,
          const std::string& description);
  ArgLink(const std::string& name, float* link, int* found, float default_value,
          const std::string& description);
};

// The ASCII letters of the name, lower-cased: "Addr-2-Line" is "addrline".
std::string NormalizeArgName(const std::string& name);

std::map<std::string, LinkData>& GetArgMap();
// Key -> description, in key order, for the help listing.
std::map<std::string, std::string> GetArgDescriptions();

void SetArgStartIndex(int index);
void SetArgSettingsFile(const std::string& path);

// Resets every flag to its default, applies the settings file and the flag
// arguments after argv[start], and removes those arguments from the vector.
// An unknown or ill-formed entry fails a CHECK.
void ParseArgs(int* argc, char*** argv, int start, const std::string& settings_file);
// The start-up hook (priority 0): ParseArgs with the current start index and
// settings file.
void ParseArgsHook(int* argc, char*** argv);

void AddPostParseCallback(bool* variable, const boost::function<void(bool*)>& function);
void AddPostParseCallback(std::string* variable,
                          const boost::function<void(std::string*)>& function);
void AddPostParseCallback(int* variable, const boost::function<void(int*)>& function);
void AddPostParseCallback(float* variable, const boost::function<void(float*)>& function);
std::vector<boost::function<void()>>& GetPostParseCallbacks();
