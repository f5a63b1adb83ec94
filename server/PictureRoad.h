// The one road from a view of a project to a picture for the three automation
// classes: a white canvas of the picture's size, the painter attached to it
// with the object's view, display mode and switches, the object's own marks
// (markers, overlay shapes) as drawers the painter runs over the finished
// map, the paint under the object's hold of the project, the picture taken
// from the canvas and, when asked, its encoded bytes.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/win/WinTypes.h"
#include "render/paint/PaintDrawers.h"
#include "draw/PictureSurface.h"
#include "server/ServerPicture.h"
#include "util/HxRecords.h"

class KvtDispMode;
class KvtMgr;

// How a picture becomes bytes.
struct PictureEncoding {
  enum Format { kPng, kJpeg, kKeyedPng };
  Format format = kPng;
  int pngOption = 0;  // the PNG encoder's option word
  int quality = 0;    // JPEG
  int jpegMode = 0;
  int colourMode = 0;                       // 1 reduce to 8 bits, 2 to 4 bits before a PNG
  COLORREF key = RGB(255, 255, 255);        // kKeyedPng: the colour that becomes transparent
};

// What one object asks of the road; the class-specific parts are the hooks.
struct PictureRequest {
  KvtMgr* project = nullptr;
  HxRotRect view;          // the map rectangle (angle 0: the painter turns by `angle`)
  _FRECT device;           // the picture in pixels, from (0, 0)
  double angle = 0;        // radians
  double scaleDenomi = 0;  // the scale the painter draws at
  int bits = 24;           // 8 (default colour table) or 24
  // The canvas's colour before the paint; white unless set.
  bool fillBackground = false;
  COLORREF background = RGB(255, 255, 255);
  bool featureCharts = true;  // the per-feature pie and bar charts
  int noBackground = 0;       // the painter's switch of the same name

  // The object's display mode; `pickMode`, when set, chooses it instead with
  // the project held (null: the picture holds the background alone).
  KvtDispMode* mode = nullptr;
  std::function<KvtDispMode*()> pickMode;
  const std::map<int, int>* layerShow = nullptr;
  const std::map<unsigned, int>* slotShow = nullptr;
  const std::map<int, int>* levelShow = nullptr;

  // Runs `paint` with the project held as the object holds it for a paint.
  std::function<void(const std::function<void()>& paint)> hold;
  // The object's own set-up of the attached painter (quick shapes,
  // highlights, flag marks, overlay images, log lines), before the paint.
  std::function<void(KvtPaint&)> setUp;
  // After the paint, the project still held.
  std::function<void(KvtPaint&)> finish;
  // The marks the object draws over the finished map, run by the painter
  // after its draw order (PaintOp::kPageMarks); empty: none.
  PaintDrawer marks;
  // When set, a picture this encoding writes as the canvas's own colours (a
  // PNG of a 24-bit picture, no reduction) is encoded from the canvas into
  // `*encoded`, byte for byte what the taken picture would give, and never
  // taken: the picture's 24-bit copy is only made for other pictures.
  const PictureEncoding* encodeStraight = nullptr;
  std::vector<BYTE>* encoded = nullptr;
  // Lines of the road (the canvas fallback, web layers not drawn, a picture
  // not taken) at the object's first log level.
  std::function<void(const std::u16string&)> log;
};

struct PictureMade {
  ServerPicture image;
  PictureSurface::Result canvas = PictureSurface::kCreated;  // why there is no picture
  std::u16string webNotes;                               // the web layers not drawn, as one text
  std::u16string refused;  // the picture memory budget's reason when it had no room (no canvas made)
  // Encoded from the canvas (`encodeStraight`): no image; the bytes are
  // empty when the encoder failed.
  bool straight = false;
};

// Paints the request into a new picture, within the process's picture
// memory (PictureBudget.h): the picture's share is taken before its canvas
// is made and held by the picture until it is dropped. No picture when the
// budget has no room (`refused` says why), the canvas cannot be made
// (`canvas` says which part) or the picture cannot be taken from it.
PictureMade MakeServerPicture(const PictureRequest& request);


// The encoded picture; false when it cannot be encoded (`out` then empty).
bool EncodeServerPicture(const KvtImage& image, const PictureEncoding& encoding, std::vector<BYTE>& out);
