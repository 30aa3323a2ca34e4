#include <string>

#include "Orvane/base/os.h"
#include "Orvane/core.h"

int main(int argc, char** argv) {
  const std::string font_file = "Zuror.ttf";
  const std::string title = "Dovrik";
  EngineMain(title, font_file, 1024, 768, argc, argv);
  // The shell's way of saying which signal ended the game.
  return EndSignal() != 0 ? 128 + EndSignal() : 0;
}
