// Picture contents behind web addresses. Project data name the address, so
// the download is held in: only http and https (also after a redirect, at
// most 5), connect and total time-outs, a body cap (settings section
// "Picture", key "MaxDownloadKB", default 32768), and a budget of seconds per
// paint (key "PaintDownloadSec", default 20) after which the further web
// pictures of that paint are skipped. Loopback, private and link-local
// addresses are refused unless key "AllowPrivate" is 1. The body goes to a
// temporary file of mode 0600 created exclusively, which is removed again on
// every road.
#pragma once

#include <string>

#include "platform/win/WinTypes.h"

class KvtImage;

struct KvtPictureWebResult {
  bool transparentKnown = false;
  int transparent = 0;
  COLORREF transparentColor = 0;
  bool secondRoad = false;  // the file was decoded by its content, not by its extension
};

// Downloads the address and loads the image from it; 1 on success.
int KvtPictureFetchWebImage(const std::u16string& url, const std::u16string& extension, KvtImage& image,
                            KvtPictureWebResult& out);

// The extension a temporary file may take from an address: the loader's
// extension when it holds no "/", "\\", ".." or other character a file name
// cannot hold and is at most 16 characters; otherwise empty (".pic" road).
std::u16string KvtPictureSafeExtension(const std::u16string& extension);

// The paint budget: a paint opens a scope; downloads inside it share the
// budget of that paint. Scopes nest (the outermost counts).
class KvtPictureWebBudget {
public:
  KvtPictureWebBudget();
  ~KvtPictureWebBudget();
  KvtPictureWebBudget(const KvtPictureWebBudget&) = delete;
  KvtPictureWebBudget& operator=(const KvtPictureWebBudget&) = delete;
};
