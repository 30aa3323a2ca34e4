#include <string>

#include "Orvane/core.h"

int main(int argc, char** argv) {
  const std::string font_file = "Zuror.ttf";
  const std::string title = "Dovrik";
  EngineMain(title, font_file, 1024, 768, argc, argv);
  return 0;
}
