// Proves that every third-party library is installed, linked and usable as we
// use it. This is the first thing to fail when a set-up step goes missing.
#include <gtest/gtest.h>

#include <GL/glew.h>
#include <SDL2/SDL.h>
#include <AL/al.h>
#include <AL/alc.h>
#include <box2d/box2d.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <jpeglib.h>
#include <png.h>
#include <sndfile.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#include <luabind/luabind.hpp>

namespace {

// A plain class for Lua to call. Add adds to value and Get reads it back, so a script's calls can
// be checked through the sum they leave.
struct Counter {
  int value = 0;
  void Add(int n) { value += n; }
  int Get() const { return value; }
};

// Runs chunk on L and returns "" when it succeeds. On failure it returns the error message from
// the top of the stack. The message is copied into a std::string before the pop, because the
// pointer lua_tostring returns may no longer be valid once the value leaves the stack.
std::string RunLua(lua_State* L, const char* chunk) {
  if (luaL_dostring(L, chunk) != 0) {
    std::string error = lua_tostring(L, -1);
    lua_pop(L, 1);
    return error;
  }
  return "";
}

TEST(Dependencies, LuaJitWithLuabindCallsABoundClass) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  // luabind::open has to run on this state before any module is registered on it.
  luabind::open(L);
  luabind::module(L)[luabind::class_<Counter>("Counter")
                         .def(luabind::constructor<>())
                         .def("Add", &Counter::Add)
                         .def("Get", &Counter::Get)];
  // The two calls 3 and 4 leave 7 in the global result, which is read back from the stack below.
  EXPECT_EQ("", RunLua(L, "c = Counter() c:Add(3) c:Add(4) result = c:Get()"));
  lua_getglobal(L, "result");
  EXPECT_EQ(7, lua_tointeger(L, -1));
  lua_pop(L, 1);

  // The exact prefix scripts see for a call that matches no overload.
  std::string error = RunLua(L, "c:Add('not a number', {})");
  // find returns 0 only when the message begins with this prefix. npos, or a match further into
  // the message, fails.
  EXPECT_EQ(0u, error.find("No matching overload found, candidates:\n")) << error;

  // The jit table is a global only under LuaJIT, so plain Lua fails here.
  lua_getglobal(L, "jit");
  EXPECT_TRUE(lua_istable(L, -1)) << "not LuaJIT";
  lua_close(L);
}

// LuaJIT is built to check for a hook in compiled code, so that a signal
// can stop an endless loop there. Loops over pairs, which LuaJIT records in
// a way of their own, still run to their end (they compiled to a loop of
// the check alone). The loop runs in a child with a limit of processor
// time, a thousand times what it needs, so that one that never ends fails
// at once.
TEST(Dependencies, LuaJitCompiledLoopsOverPairsEnd) {
  constexpr rlim_t kProcessorSeconds = 5;
  const pid_t child = fork();
  ASSERT_NE(-1, child);
  if (child == 0) {
    // The soft limit of 5 s sends SIGXCPU, which ends the child, and the hard limit of 6 s stops
    // it outright. A core limit of 0 keeps a child killed this way from leaving a core file.
    const rlimit cpu = {kProcessorSeconds, kProcessorSeconds + 1}, no_core = {0, 0};
    setrlimit(RLIMIT_CPU, &cpu);
    setrlimit(RLIMIT_CORE, &no_core);
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    const std::string error =
        RunLua(L, "local t = {a = 1, b = 2, c = 3}\n"
                  "sum = 0\n"
                  "for r = 1, 1000 do for k, v in pairs(t) do sum = sum + v end end\n");
    lua_getglobal(L, "sum");
    const lua_Integer sum = lua_tointeger(L, -1);
    lua_close(L);
    // Each of the 1000 rounds adds 1 + 2 + 3, so a loop that ran to its end leaves 6000.
    if (!error.empty() || sum != 6000) {
      fprintf(stderr, "error \"%s\", sum %ld instead of 6000\n", error.c_str(), long(sum));
      // _exit keeps the forked child from running the parent's exit handlers and static
      // destructors.
      _exit(1);
    }
    _exit(0);
  }
  int status = 0;
  // The two failures are told apart here. Death by SIGXCPU means the loop never ended, while any
  // other bad status is the child's own error, already printed to stderr.
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_FALSE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU)
      << "the loop over pairs did not end: " << kProcessorSeconds << " s of processor time";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status
                                                               << " (its error above)";
}

TEST(Dependencies, SdlOpensACompatibilityGlContextAndGlewLoads) {
  ASSERT_EQ(0, SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
  // These attributes must be set before the window and its context are created to have any effect.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_Window* window = SDL_CreateWindow("deps", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  ASSERT_NE(nullptr, window) << SDL_GetError();
  SDL_GLContext context = SDL_GL_CreateContext(window);
  ASSERT_NE(nullptr, context) << SDL_GetError();
  // glewExperimental makes glewInit look up every entry point, not only the ones the driver's
  // extension list names.
  glewExperimental = GL_TRUE;
  EXPECT_EQ(GLEW_OK, glewInit());
  // Fixed-function calls work only in a compatibility context.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  EXPECT_EQ(GL_NO_ERROR, glGetError());
  EXPECT_NE(nullptr, glGetString(GL_VERSION));
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  // No SDL_Quit, as in the engine: it closes the X display, which unloads
  // Mesa's driver, and since Mesa 22.3.6-1+deb12u2 the driver then drops a
  // 128-byte block it still pointed at, which LeakSanitizer reports with no
  // frame it can name (the module is gone).
}

// libsndfile reads from memory through its virtual I/O.
struct MemoryFile {
  std::vector<unsigned char> bytes;
  sf_count_t position = 0;
};

// These callbacks give libsndfile a growable byte buffer, reached through the MemoryFile passed as
// user data. position may move past the end of bytes. read then returns fewer bytes, or none, and
// write grows the buffer to fit.
SF_VIRTUAL_IO MemoryIo() {
  SF_VIRTUAL_IO io{};
  io.get_filelen = [](void* u) -> sf_count_t { return static_cast<MemoryFile*>(u)->bytes.size(); };
  io.seek = [](sf_count_t offset, int whence, void* u) -> sf_count_t {
    auto* f = static_cast<MemoryFile*>(u);
    // SEEK_SET counts from 0 and SEEK_CUR from position. Any other whence counts from the end of
    // bytes.
    sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->position : f->bytes.size();
    f->position = base + offset;
    return f->position;
  };
  io.read = [](void* ptr, sf_count_t count, void* u) -> sf_count_t {
    auto* f = static_cast<MemoryFile*>(u);
    sf_count_t left = static_cast<sf_count_t>(f->bytes.size()) - f->position;
    // Clamped to what is left. For example, with 100 bytes, position 90 and count 20, only 10 are
    // read; a position past the end reads 0.
    if (count > left) count = left < 0 ? 0 : left;
    memcpy(ptr, f->bytes.data() + f->position, count);
    f->position += count;
    return count;
  };
  io.write = [](const void* ptr, sf_count_t count, void* u) -> sf_count_t {
    auto* f = static_cast<MemoryFile*>(u);
    // The buffer grows to position + count. resize zero-fills any gap a seek past the end left.
    if (f->bytes.size() < static_cast<size_t>(f->position + count)) f->bytes.resize(f->position + count);
    memcpy(f->bytes.data() + f->position, ptr, count);
    f->position += count;
    return count;
  };
  io.tell = [](void* u) -> sf_count_t { return static_cast<MemoryFile*>(u)->position; };
  return io;
}

TEST(Dependencies, OpenAlNullDeviceAndSndfileDecodeAWavFromMemory) {
  // The null driver lets OpenAL open a device with no sound hardware. It must be set before
  // alcOpenDevice.
  setenv("ALSOFT_DRIVERS", "null", 1);
  ALCdevice* device = alcOpenDevice(nullptr);
  ASSERT_NE(nullptr, device);
  ALCcontext* context = alcCreateContext(device, nullptr);
  ASSERT_NE(nullptr, context);
  alcMakeContextCurrent(context);
  ALuint source = 0;
  alGenSources(1, &source);
  EXPECT_EQ(AL_NO_ERROR, alGetError());
  alDeleteSources(1, &source);
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(context);
  alcCloseDevice(device);

  MemoryFile file;
  SF_VIRTUAL_IO io = MemoryIo();
  SF_INFO info{};
  info.samplerate = 8000;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* out = sf_open_virtual(&io, SFM_WRITE, &info, &file);
  ASSERT_NE(nullptr, out) << sf_strerror(nullptr);
  // The largest sample is 799 × 40 = 31960, which fits in a short, so every value survives the
  // cast.
  std::vector<short> samples(800);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<short>(i * 40);
  sf_write_short(out, samples.data(), samples.size());
  sf_close(out);

  // The same MemoryFile is rewound, so reading starts at the header sf_close just finished
  // writing.
  file.position = 0;
  SF_INFO read_info{};
  SNDFILE* in = sf_open_virtual(&io, SFM_READ, &read_info, &file);
  ASSERT_NE(nullptr, in);
  // The file is mono, so 800 samples make 800 frames.
  EXPECT_EQ(800, read_info.frames);
  std::vector<short> decoded(800);
  EXPECT_EQ(800, sf_read_short(in, decoded.data(), decoded.size()));
  EXPECT_EQ(samples, decoded);
  sf_close(in);
}

TEST(Dependencies, Box2dWorldStepsABody) {
  b2World world(b2Vec2(0, -10));
  b2BodyDef def;
  def.type = b2_dynamicBody;
  def.position.Set(0, 10);
  b2Body* body = world.CreateBody(&def);
  b2PolygonShape box;
  box.SetAsBox(1, 1);
  body->CreateFixture(&box, 1.0f);
  // Sixty steps of 1/60 s, with 8 velocity and 3 position iterations, give one simulated second
  // under gravity of -10. A body that started at y 10 must end lower.
  for (int i = 0; i < 60; ++i) world.Step(1.0f / 60, 8, 3);
  EXPECT_LT(body->GetPosition().y, 10.0f);
  // Pins the 2.4 release whose b2World and CreateFixture interface this test uses.
  EXPECT_EQ(2, b2_version.major);
  EXPECT_EQ(4, b2_version.minor);
}

TEST(Dependencies, FreeTypeLoadsDejaVuSans) {
  FT_Library library;
  ASSERT_EQ(0, FT_Init_FreeType(&library));
  FT_Face face;
  ASSERT_EQ(0, FT_New_Face(library, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &face));
  EXPECT_TRUE(FT_IS_SCALABLE(face));
  // A width of 0 takes it from the height, so glyphs render 20 pixels tall.
  ASSERT_EQ(0, FT_Set_Pixel_Sizes(face, 0, 20));
  ASSERT_EQ(0, FT_Load_Char(face, 'A', FT_LOAD_RENDER));
  EXPECT_GT(face->glyph->bitmap.width, 0u);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

TEST(Dependencies, LibpngRoundTripsAPicture) {
  const int w = 3, h = 2;
  // A 3 × 2 RGBA picture: 4 bytes a pixel, 12 bytes a row, 24 in all.
  const unsigned char pixels[h][w * 4] = {{255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0},
                                          {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}};
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = PNG_FORMAT_RGBA;
  // size goes in as the room in encoded and comes back as the bytes the PNG actually used. That
  // count is passed on to the reader.
  std::vector<unsigned char> encoded(1024);
  png_alloc_size_t size = encoded.size();
  // A row stride of 0 means the rows lie packed one after another, width × 4 bytes apart.
  ASSERT_TRUE(png_image_write_to_memory(&image, encoded.data(), &size, 0, pixels, 0, nullptr));

  png_image back{};
  back.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&back, encoded.data(), size));
  // Setting format between begin_read and finish_read asks libpng to decode to RGBA, whatever the
  // file stores.
  back.format = PNG_FORMAT_RGBA;
  // PNG_IMAGE_SIZE works this out from width, height and format: 3 × 2 × 4 = 24 bytes.
  std::vector<unsigned char> decoded(PNG_IMAGE_SIZE(back));
  ASSERT_TRUE(png_image_finish_read(&back, nullptr, decoded.data(), 0, nullptr));
  EXPECT_EQ(0, memcmp(pixels, decoded.data(), sizeof pixels));
}

TEST(Dependencies, LibjpegRoundTripsAPicture) {
  const int w = 16, h = 16;
  // Every channel of every pixel is 200. JPEG is lossy, so the decoded values are compared within
  // a margin.
  std::vector<unsigned char> rgb(w * h * 3, 200);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_compress_struct c{};
  jpeg_error_mgr cerr{};
  c.err = jpeg_std_error(&cerr);
  jpeg_create_compress(&c);
  // jpeg_mem_dest allocates buffer itself and sets size when compression finishes. buffer is
  // released with free at the end.
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = w;
  c.image_height = h;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  // jpeg_set_defaults reads in_color_space, so that field has to be set before this call.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  jpeg_start_compress(&c, TRUE);
  // next_scanline advances by one with each row written, which ends the loop after the 16th row.
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = &rgb[c.next_scanline * w * 3];
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);

  jpeg_decompress_struct d{};
  jpeg_error_mgr derr{};
  d.err = jpeg_std_error(&derr);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, buffer, size);
  ASSERT_EQ(JPEG_HEADER_OK, jpeg_read_header(&d, TRUE));
  jpeg_start_decompress(&d);
  EXPECT_EQ(static_cast<unsigned>(w), d.output_width);
  std::vector<unsigned char> row(d.output_width * d.output_components);
  while (d.output_scanline < d.output_height) {
    JSAMPROW p = row.data();
    jpeg_read_scanlines(&d, &p, 1);
    // At quality 95, a flat grey picture decodes within 2 of 200 in each channel.
    for (unsigned char v : row) EXPECT_NEAR(200, v, 2);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  free(buffer);
}

}  // namespace
