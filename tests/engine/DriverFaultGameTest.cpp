// Games whose gl calls make the OpenGL driver fault in its own code: the
// report names the driver, the call and the script line first, then goes on
// as for any fault, with the guide's failure status.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "engine/DovrikFixture.h"

namespace {

using testing::HasSubstr;
using testing::Not;

// softpipe (Mesa 22.3) keeps these wrongly and faults in the next call that
// changes the state.
constexpr char kSetUpTheFault[] =
    "local function set_up_the_fault()\n"
    "  gl.Enable('POLYGON_STIPPLE') gl.FrontFace('CCW') gl.Disable('CULL_FACE')\n"
    "  gl.PolygonMode('BACK', 'LINE')\n"
    "  gl.Rect(437.46, 1, 407.17, 0) gl.Rect(0, 543.52, 129.53, 508)\n"
    "end\n";

class DriverFault : public Dovrik {
 protected:
  // Runs the game and checks that the report of its fault starts with the
  // line (a pattern) and is the failure's.
  void ExpectFirstLine(const std::string& line) {
    const Outcome run = Start({"--noreport"});
    EXPECT_EQ(run.status, StatusesOfTheGuide().failure) << run.err;
    EXPECT_TRUE(std::regex_search(
        run.err, std::regex("\\] " + line + "\n\\[[^\n]*\\] Error at Orvane/os:[0-9]+ - 0\n")))
        << run.err;
    EXPECT_THAT(run.err, HasSubstr("End of stack")) << run.err;
  }
};

TEST_F(DriverFault, NamesTheDriverTheCallAndItsLineFirst) {
  REQUIRE_DISPLAY();
  const int body = LinesOf(kSetUpTheFault);
  const struct {
    const char* road;
    const char* script;
    int line;           // of the call that faults, in the script after the set-up
    const char* where;  // what the line says of it
  } kCases[] = {
      {"a gl call",
       "function render()\n"
       "  set_up_the_fault()\n"
       "  gl.PolygonMode('FRONT_AND_BACK', 'FILL')\n"
       "end\n",
       3, "in gl\\.PolygonMode called at data/wrap\\.lua:"},
      // The coroutine's own line; the wrapper named by its entry.
      {"a coroutine, under another name",
       "function render()\n"
       "  set_up_the_fault()\n"
       "  coroutine.wrap(function()\n"
       "    local mode = gl.PolygonMode\n"
       "    mode('FRONT_AND_BACK', 'FILL')\n"
       "  end)()\n"
       "end\n",
       5, "in gl\\.PolygonMode called at data/wrap\\.lua:"},
      {"text the engine draws",
       "local text = TextFrame_Make('text')\n"
       "function render()\n"
       "  text:UpdateSize(100, 100)\n"
       "  set_up_the_fault()\n"
       "  text:Render()\n"
       "end\n",
       5, "in Render called at data/wrap\\.lua:"},
      // The engine's own drawing after render makes the next change.
      {"after render", "function render() set_up_the_fault() end\n", 0,
       "outside the script's calls"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.road);
    game_.File("data/wrap.lua", std::string(kSetUpTheFault) + c.script + kQuietGame);
    ExpectFirstLine(std::string("the OpenGL driver \\(swrast_dri\\.so\\) faulted ") + c.where +
                    (c.line > 0 ? std::to_string(body + c.line) : ""));
  }
}

// Code the driver compiled lies in no library; llvmpipe's shaders do, with
// their unwind tables registered by LLVM. Such code is the driver's when
// the first frame under it lies in the driver's library. Here it is a
// debug-message callback of the script's (the driver calls it), made by the
// FFI in memory of its own, that faults at its first instruction.
TEST_F(DriverFault, CodeInNoLibraryIsTheDriversByTheFrameUnderIt) {
  REQUIRE_DISPLAY();
#if !defined(__x86_64__)
  GTEST_SKIP() << "the callback's code is x86-64";
#endif
  const std::string head =
      "local ffi = require('ffi')\n"
      "ffi.cdef[[\n"
      "void* mmap(void*, size_t, int, int, int, long);\n"
      "void __register_frame(void*);\n"
      "void glEnable(unsigned);\n"
      "typedef void (*DebugProc)(unsigned, unsigned, unsigned, unsigned, int, const char*,\n"
      "                          const void*);\n"
      "void glDebugMessageCallback(DebugProc, const void*);\n"
      "]]\n"
      // mov rax, [0]; ret
      "local code = ffi.cast('uint8_t*', ffi.C.mmap(nil, 4096, 7, 0x22, -1, 0))\n"
      "for i, b in ipairs({0x48, 0x8b, 0x04, 0x25, 0, 0, 0, 0, 0xc3}) do code[i - 1] = b end\n"
      // A CIE whose rules hold at a function's first instruction, an FDE over
      // the code, and the end.
      "eh_frame = ffi.new('uint8_t[64]')\n"
      "local cie = {20, 0, 0, 0, 0, 0, 0, 0, 1, 0x7a, 0x52, 0, 1, 0x78, 16, 1, 0, 0x0c, 7, 8,\n"
      "             0x90, 1}\n"
      "for i, b in ipairs(cie) do eh_frame[i - 1] = b end\n"
      "ffi.cast('uint32_t*', eh_frame + 24)[0] = 28\n"
      "ffi.cast('uint32_t*', eh_frame + 28)[0] = 28\n"
      "ffi.cast('uint64_t*', eh_frame + 32)[0] = ffi.cast('uint64_t', code)\n"
      "ffi.cast('uint64_t*', eh_frame + 40)[0] = 16\n";
  const std::string faulting =
      "function render()\n"
      "  ffi.C.glEnable(0x92E0)  -- DEBUG_OUTPUT\n"
      "  ffi.C.glEnable(0x8242)  -- DEBUG_OUTPUT_SYNCHRONOUS\n"
      "  ffi.C.glDebugMessageCallback(ffi.cast('DebugProc', code), nil)\n"
      "  ffi.C.glEnable(0xdead)  -- an error the driver reports to the callback\n"
      "end\n";
  const std::string line = std::to_string(LinesOf(head.c_str()) + 1 + 5);

  game_.File("data/wrap.lua", head + "ffi.C.__register_frame(eh_frame)\n" + faulting + kQuietGame);
  ExpectFirstLine("the OpenGL driver \\(swrast_dri\\.so\\) faulted in glEnable called at data/wrap\\.lua:" +
                  line);

  // Without the tables nothing under the code can be told: the report is
  // the fault's as it was.
  game_.File("data/wrap.lua", head + faulting + kQuietGame);
  const Outcome run = Start({"--noreport"});
  EXPECT_EQ(run.status, StatusesOfTheGuide().failure) << run.err;
  EXPECT_THAT(run.err, HasSubstr("Error at Orvane/os:"));
  EXPECT_THAT(run.err, Not(HasSubstr("OpenGL driver"))) << run.err;
}

}  // namespace
