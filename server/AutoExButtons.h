// What the button members of "KvtSv1.AutoEx" hand to the shader: the
// picture and its latched form, the shader settings of MakeButtonImage2,
// and the strip of faces one below the other.
#pragma once

#include <memory>

class KvtImage;

struct ButtonPictures {
  std::unique_ptr<KvtImage> picture;
  std::unique_ptr<KvtImage> latched;
};

struct ButtonShaderSettings {
  int shadeType = 8;
  int granularity = 0, highlight = 0, coloring = 0, effect = 0;
  int colour1 = 0, colour2 = 0x800000, key = 0xFF00FF;
};

// The face joined below the strip (either may be null: the other is the result).
std::unique_ptr<KvtImage> JoinButtonImages(std::unique_ptr<KvtImage> strip, std::unique_ptr<KvtImage> face);
