// The guide's table of the calls gl refuses around display lists
// (docs/scripting.md, "Display lists"), held to what the calls raise: each
// row's refusal, made here, gives a message that starts, after the place of
// the call, with the text of the row's last cell.
#include <gmock/gmock.h>

#include <GL/glew.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Orvane/lgl/LglFixture.h"
#include "SourceTree.h"

namespace {

// The quoted text of the last cell of each row of the first table after the
// heading.
std::vector<std::string> LastCells(const std::string& heading) {
  std::ifstream in(SourcePath("docs/scripting.md"));
  std::vector<std::string> cells;
  bool under = false;
  for (std::string line; std::getline(in, line);) {
    if (line == heading) {
      under = true;
    } else if (under && !cells.empty() && line.rfind("|", 0) != 0) {
      break;
    } else if (under && line.rfind("| ", 0) == 0 && line.rfind("| call |", 0) != 0) {
      const size_t close = line.rfind('"');
      const size_t open = line.rfind('"', close - 1);
      if (close != std::string::npos && open != std::string::npos && open < close) {
        cells.push_back(line.substr(open + 1, close - open - 1));
      } else {
        ADD_FAILURE() << "a row without a quoted message: " << line;
      }
    }
  }
  return cells;
}

// Run before the refusals: `begun(f)` calls f between Begin and End, and
// ends what it began whatever f raised; `chain(n)` makes a list that reaches
// 2^(n+1) - 1 lists, each calling the one before it twice.
constexpr char kHelpers[] =
    "function begun(f)\n"
    "  gl.Begin('POINTS')\n"
    "  local ok, err = pcall(f)\n"
    "  gl.End()\n"
    "  if not ok then error(err, 0) end\n"
    "end\n"
    "function chain(n)\n"
    "  local previous = gl.GenLists(1)\n"
    "  gl.NewList(previous, 'COMPILE') gl.EndList()\n"
    "  for i = 1, n do\n"
    "    local l = gl.GenLists(1)\n"
    "    gl.NewList(l, 'COMPILE') gl.CallList(previous) gl.CallList(previous) gl.EndList()\n"
    "    previous = l\n"
    "  end\n"
    "  return previous\n"
    "end\n";

// One refusal of each row, by the text its message starts with; a text that
// several rows give has one refusal of each.
const std::multimap<std::string, std::string> kRefusals = {
    {"Too many list calls in gl.CallList",
     "local deep, grown, twice = chain(14), gl.GenLists(1), gl.GenLists(1)\n"
     "gl.NewList(grown, 'COMPILE') gl.EndList()\n"
     "gl.NewList(twice, 'COMPILE') gl.CallList(grown) gl.CallList(grown) gl.EndList()\n"
     "gl.NewList(grown, 'COMPILE') gl.CallList(deep) gl.CallList(deep) gl.EndList()\n"
     "gl.CallList(twice)"},
    {"List in use in gl.NewList", "gl.NewList(engine_list, 'COMPILE')"},
    {"Outside Begin in", "gl.Vertex(1, 2)"},
    {"Inside Begin in", "begun(function() gl.BindFramebuffer('FRAMEBUFFER', 0) end)"},
    {"No read buffer in",
     "gl.ReadBuffer('NONE')\n"
     "local ok, err = pcall(function()\n"
     "  gl.CopyTexImage2D('TEXTURE_2D', 0, 'RGBA8', 0, 0, 16, 16, 0) end)\n"
     "gl.ReadBuffer('BACK')\n"
     "if not ok then error(err, 0) end"},
    {"Inside Begin in",
     "begun(function() gl.CopyTexSubImage2D('TEXTURE_2D', 0, 0, 0, 0, 0, 4, 4) end)"},
    {"Inside Begin in", "begun(function() gl.EnableClientState('VERTEX_ARRAY') end)"},
    {"ID out of bounds in gl.ActiveTexture", "gl.ActiveTexture(30000)"},
    {"ID out of bounds in", "gl.ClientActiveTexture(30000)"},
    {"ID out of bounds in", "gl.MultiTexCoord(30000, 0.5)"},
    {"No buffer in gl.RenderMode", "gl.RenderMode('FEEDBACK')"},
};

class GuideListTable : public LglWindowFixture {};

TEST_F(GuideListTable, EveryRowsMessageStartsAsItsCellSays) {
  const std::vector<std::string> cells = LastCells("### Display lists");
  ASSERT_FALSE(cells.empty()) << "no table under the heading in " << SourcePath("docs/scripting.md");
  ASSERT_EQ(Run(kHelpers), "nil");
  // A list made outside gl, as the engine makes its own.
  const GLuint engine_list = glGenLists(1);
  glNewList(engine_list, GL_COMPILE);
  glEndList();
  ASSERT_EQ(Run("engine_list = " + std::to_string(engine_list)), "nil");

  const std::string help = "(gotta write help)";
  std::map<std::string, size_t> rows;
  for (const std::string& cell : cells) {
    ASSERT_EQ(cell.rfind(help, 0), 0u) << "a cell that does not start with the help text: " << cell;
    ++rows[cell.substr(help.size())];
  }
  for (const auto& [start, count] : rows) {
    EXPECT_GE(kRefusals.count(start), count) << "no refusal made here for each row of " << start;
  }
  for (const auto& [start, chunk] : kRefusals) {
    SCOPED_TRACE(chunk);
    EXPECT_EQ(rows.count(start), 1u) << "the table has no row of " << start;
    const std::string error = Error(chunk);
    std::smatch place;
    ASSERT_TRUE(std::regex_search(error, place, std::regex("^gl:[0-9]+: ")))
        << "not raised at the call: " << error;
    EXPECT_THAT(place.suffix().str(), testing::StartsWith(help + start));
  }
  glDeleteLists(engine_list, 1);
}

}  // namespace
