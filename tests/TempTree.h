// A temporary folder for tests that list or read files; removed with its contents.
#pragma once

#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

// Each instance makes a folder of its own, and copying is deleted so that only one destructor
// removes it.
class TempTree {
 public:
  TempTree() {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/wexel-test-XXXXXX";
    // If mkdtemp fails, path_ stays empty and the destructor removes nothing.
    if (mkdtemp(&pattern[0])) path_ = pattern;
  }
  ~TempTree() {
    // FTW_DEPTH visits a folder's contents before the folder, so remove finds it empty; FTW_PHYS
    // removes links themselves, not their targets.
    if (!path_.empty()) nftw(path_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& path() const { return path_; }
  std::string Path(const std::string& name) const { return path_ + "/" + name; }

  // Failure to open is ignored silently, while Link reports its failure through perror.
  void File(const std::string& name, const std::string& content = "x") const {
    if (FILE* f = fopen(Path(name).c_str(), "wb")) {
      fwrite(content.data(), 1, content.size(), f);
      fclose(f);
    }
  }
  void Dir(const std::string& name) const { mkdir(Path(name).c_str(), 0755); }
  void Link(const std::string& name, const std::string& target) const {
    if (symlink(target.c_str(), Path(name).c_str()) != 0) perror("symlink");
  }

 private:
  static int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
    remove(path);
    return 0;
  }

  std::string path_;
};
