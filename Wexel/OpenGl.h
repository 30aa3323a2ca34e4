// Textures, display lists and the 2D drawing helpers, in window pixels
// (x to the right, y down) as set up by the window's projection.
#pragma once

#include <functional>
#include <vector>

#include "Wexel/Base.h"
#include "Wexel/List.h"
#include "Wexel/platform/InputStream.h"

class Image;

// An image uploaded as a texture, mipmapped unless made without. It keeps its
// image so that it can be uploaded again whenever the window gets a new GL
// context; while no window exists its GL name is 0. Made between Begin and
// End, it is uploaded at its first bind after them. Bound first while a
// display list is compiled (where an upload would only go into the list),
// it gets its name there and its picture once the list is ended, before
// anything can run the list.
class WexelTexture {
 public:
  WexelTexture(Image* image, int mag_filter, int min_filter, bool mipmapped = true);
  // A texture that keeps no image, for pictures drawn piece by piece (glyph
  // atlases): one byte a pixel (alpha), no mipmaps. It starts clear, takes
  // its pixels from SendRect, and calls `refill` to send them all again
  // whenever a new context makes it anew. Its owner keeps what it needs for
  // that; the driver's copy is the only picture.
  WexelTexture(int width, int height, int filter, std::function<void()> refill);
  ~WexelTexture();
  WexelTexture(const WexelTexture&) = delete;
  WexelTexture& operator=(const WexelTexture&) = delete;

  // Null when the picture cannot be loaded; the texture owns its image.
  static WexelTexture* Load(InputStream stream, int mag_filter, int min_filter);
  static WexelTexture* LoadWithColorKey(InputStream stream, const Color& key, int tolerance,
                                        int mag_filter, int min_filter);

  void GlInit();
  void GlShutDown();
  // Uploads the picture of a texture whose name a compiled list took, or the
  // cells that changed meanwhile, when OpenGL takes uploads again.
  void UploadWaiting();
  // Sends a rectangle of the image again after its pixels there changed;
  // for textures made without mipmaps. Where OpenGL takes no upload now it
  // waits for the next bind outside; a texture not yet uploaded gets the
  // whole image then anyway.
  void UpdateRect(int x, int y, int width, int height);
  // For a texture without image: rows of `width` bytes into the rectangle
  // at (x, y), or zeros where pixels is null. Where OpenGL takes no upload
  // now a copy waits for the next bind outside; a texture with no picture
  // yet drops it, as its refill sends everything anyway.
  void SendRect(int x, int y, int width, int height, const unsigned char* pixels);

  // Null for a texture without image.
  Image* GetImage() { return image_; }
  const Image* GetImage() const { return image_; }
  unsigned GetGlId() const { return gl_id_; }

 private:
  friend void GlBindTexture(const WexelTexture* texture);
  friend unsigned GlPreparedTexture(const WexelTexture* texture);
  // Every change of gl_id_ goes through here, for IsLibraryTextureName.
  void SetGlId(unsigned id);
  void Upload();
  void UploadPending();
  bool HasPending() const { return pending_x2_ > pending_x1_ || !queued_.empty(); }
  // One rectangle into the texture, the caller's binding kept.
  void SubImage(int x, int y, int width, int height, const unsigned char* pixels);

  unsigned gl_id_;
  Image* image_;
  bool owns_image_;
  int mag_filter_;
  int min_filter_;
  bool mipmapped_;
  bool waiting_;  // named for a list being compiled, picture not yet uploaded
  ListId registry_id_;
  // Changed pixels not yet sent: columns x1..x2-1, rows y1..y2-1.
  int pending_x1_ = 0, pending_y1_ = 0, pending_x2_ = 0, pending_y2_ = 0;
  // Without image: its size, what sends its picture again, and rectangles
  // that wait for OpenGL to take uploads, in the order they came (a clear
  // and the cells drawn after it).
  int width_ = 0, height_ = 0;
  std::function<void()> refill_;
  struct QueuedRect {
    int x, y, width, height;
    std::vector<unsigned char> pixels;  // empty: zeros
  };
  std::vector<QueuedRect> queued_;
};

// Enables 2D texturing and binds the texture; the caller disables it.
// Between Begin and End, where OpenGL binds nothing, a texture still waiting
// for its upload is left alone.
void GlBindTexture(const WexelTexture* texture);
// The bound texture's minification and magnification filter.
void GlSetBoundTextureFilter(int filter);

// Whether OpenGL takes uploads now: outside Begin and End, with no display
// list compiled. By default OpenGL is asked; a gate given here answers
// instead, so that one that knows where the application's calls left
// OpenGL spares the error asking inside Begin records.
bool GlTakesUploads();
void SetGlUploadGate(bool (*gate)());

// Whether a Begin is open: one OpenGL runs, or one recorded into the list
// being compiled, where OpenGL cannot be asked. A gate given here answers
// for the application; without one only OpenGL's own Begin is seen.
bool GlBeginOpen();
void SetGlBeginGate(bool (*gate)());

// The library's drawing for the application (a text) runs inside a hold
// the application may give: one whose state can make the driver's draws
// wait for ever puts OpenGL where they cannot for that while. hold answers
// whether it took anything that release must give back.
void SetGlDrawHold(bool (*hold)(), void (*release)());
class GlDrawHold {
 public:
  GlDrawHold();
  ~GlDrawHold();
  GlDrawHold(const GlDrawHold&) = delete;
  GlDrawHold& operator=(const GlDrawHold&) = delete;

 private:
  bool held_ = false;
};

// An application that keeps display lists of its own records the library's
// drawing into them: while it records, drawing it asks for (a text, a
// texture bound) goes into its list as a command made again each time the
// list runs, and is drawn now as well only where the list also runs what
// it takes (OpenGL's COMPILE_AND_EXECUTE). Without a recorder, nothing is.
enum class GlListMode { kNone, kRecordOnly, kRecordAndRun };
GlListMode GlListRecording();
void GlRecordInList(std::function<void()> command);
void SetGlListRecorder(GlListMode (*mode)(), void (*record)(std::function<void()>));
// Runs command now and records it into the application's list, as OpenGL
// does a call it compiles: into a list that only records, not now.
template <class Command>
void GlRunAndRecord(const Command& command) {
  const GlListMode list = GlListRecording();
  if (list != GlListMode::kNone) GlRecordInList(command);
  if (list != GlListMode::kRecordOnly) command();
}

// The texture's OpenGL name, uploaded first where it waits for that (as
// GlBindTexture would), the binding and the enable of 2D texturing kept:
// for a command a list makes later. 0 where OpenGL takes no upload now.
unsigned GlPreparedTexture(const WexelTexture* texture);

// Vertices the driver keeps, for drawing a list makes again each time it
// runs: interleaved texture coordinates (two) and positions (three) in a
// buffer of a vertex array object of the library's own, which no name of
// the application's reaches. Binding it draws from those arrays alone, the
// application's client arrays untouched; binding 0 gives them back. 0
// where OpenGL takes no upload now or has no vertex array objects.
unsigned GlKeepVertices(const std::vector<float>& t2f_v3f);
// A kept vertex array object no longer drawn: deleted where OpenGL takes it
// (outside Begin), at the latest as the context goes.
void GlDropVertices(unsigned vertex_array);
// Deletes the dropped vertex array objects where OpenGL takes it now.
void GlDeleteDroppedVertices();
// As the context goes: deletes them where it still can, and forgets them.
void GlForgetDroppedVertices();

// Whether the driver keeps what each draw needs until a glFinish lets it take
// its scene again (Mesa's llvmpipe), so that long runs of draws want one now
// and then; on other drivers a finish only stalls.
bool GlKeepsDrawsUntilFinish();

// Draws one textured quad the way text meshes are drawn (an alpha texture
// sampled nearest, interleaved client arrays, blending as the window set
// it), for a new context: llvmpipe builds and compiles its shaders at the
// first draw of a kind, some 40 ms, which would otherwise land in the first
// frame that shows text. The quad lies under the next frame's clear; the
// state it touches goes back to the window's initial one.
void GlPrepareTextDrawing(int width, int height);

// The engine's drawing runs after whatever the application left. These put
// what it depends on into a known state, restoring nothing:
// texture unit 0 active for both server and client state, texturing off on
// every other unit and on unit 0's targets other than 2D, whose enable is
// the caller's. With may_skip (a caller drawing straight, in no list
// compiled or run), units nothing could have touched since the last such
// call are left as they are (selecting a unit costs the driver a new
// fragment state); true where the units were gone over.
bool GlUseFirstTextureUnit(bool may_skip = false);

// Where the application announces each OpenGL call of its own with
// GlForeignCall (SetGlForeignCallsAnnounced), text drawn straight after
// text finds the texturing the one before left on and the units as it left
// them, so that a run of texts costs the driver no state change between
// them (llvmpipe stores its whole fragment state, some 33 KB, for each).
// GlLeaveTextTexturing is called where text would disable GL_TEXTURE_2D;
// the library's other drawing, and whatever asks for the enable, first
// calls GlSettleTextTexturing, which disables it as text is meant to leave
// it. GlForeignCall settles it too, and forgets the units.
void SetGlForeignCallsAnnounced(bool announced);
bool GlForeignCallsAnnounced();
void GlForeignCall();
void GlLeaveTextTexturing();
bool GlTextTexturingLeftOn();
void GlSettleTextTexturing();
// As the context goes: nothing is known of the next one's units.
void GlForgetKnownTexturing();
// Every client array a draw could read switched off (generic attributes,
// fog coordinates, secondary colours, every unit's coordinates and the
// classic arrays) and no array buffer bound. Client state is not compiled
// into lists, so this holds while one is compiled.
void GlDisableClientArrays();

// For the engine's own drawing on the active texture unit, while it lives:
// no program, and the unit's texture coordinates taken as given, not
// generated. What the application had on goes back after. Five queries
// (next to nothing); state changes only where the application left one on.
class FixedFunctionTexturing {
 public:
  FixedFunctionTexturing();
  ~FixedFunctionTexturing();
  FixedFunctionTexturing(const FixedFunctionTexturing&) = delete;
  FixedFunctionTexturing& operator=(const FixedFunctionTexturing&) = delete;

 private:
  unsigned program_ = 0;
  unsigned texgens_ = 0;  // bit i: coordinate i (S, T, R, Q) was generated
};

// OpenGL out of any Begin and display list, drawing to and reading from the
// window's back buffer again. Mesa, as a context goes, flushes a front
// buffer the application chose through the window it has already let go
// of: the window's context leaves this way.
void GlDrawToWindowBackBuffer();

// Whether GL calls reach a context: not once the window is gone, nor in the
// tests' headless mode.
bool HasCurrentContext();

// One display list, compiled from Render on its first Call after creation or
// after the window lost its context.
class DisplayList {
 public:
  DisplayList();
  virtual ~DisplayList();
  DisplayList(const DisplayList&) = delete;
  DisplayList& operator=(const DisplayList&) = delete;

  // The first call draws while it compiles; later calls replay.
  void Call();
  void GlShutDown();

  virtual void Render() = 0;

 private:
  unsigned list_id_;
  ListId registry_id_;
};

// A block of consecutive display lists, list i compiled from Render(i).
// While another list is compiled, Call renders the entries directly.
class DisplayLists {
 public:
  explicit DisplayLists(int num_lists);
  virtual ~DisplayLists();
  DisplayLists(const DisplayLists&) = delete;
  DisplayLists& operator=(const DisplayLists&) = delete;

  // glCallLists(n, type, lists) relative to the block: each entry of lists
  // selects a list by its index.
  void Call(int n, unsigned type, const void* lists);
  void GlShutDown();
  int GetNumLists() const { return num_lists_; }

  virtual void Render(int index) = 0;

 private:
  int num_lists_;
  unsigned base_id_;
  ListId registry_id_;
};

// ---- 2D drawing: corners are inclusive pixels ----
// Outline and line in the current colour, through the pixel centres.
void DrawRectangle(int x1, int y1, int x2, int y2);
void DrawLine(int x1, int y1, int x2, int y2);
// Covers both corner pixels, whichever way round the corners are given.
void FillRectangle(int x1, int y1, int x2, int y2);
void DrawTexturedRectangle(int x1, int y1, int x2, int y2, float tu1, float tv1, float tu2,
                           float tv2, bool clamp, const WexelTexture* texture, const Color& color);
// The visible image on a square the width of the rectangle, centred on the
// rectangle, turned clockwise on screen by degrees; mirror flips it left to
// right.
void DrawRotatedTexturedRectangle(int x1, int y1, int x2, int y2, float degrees, bool mirror,
                                  const WexelTexture* texture, const Color& color);
