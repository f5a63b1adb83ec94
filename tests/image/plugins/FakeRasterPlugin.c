/* A stand-in decoder plug-in for the bridge tests. Every "file" is a
 * 40 x 30 picture whose pixels follow from their position: 8-bit grey
 * (x + 2y) & 255 when the path holds "grey", else 24 bits with blue x,
 * green y and red x ^ y. A path holding "bad" fails, one holding "stop"
 * asks the caller's progress object and gives up when it says stop. A save
 * writes "W H bits sum" into the file, the sum over all pixel bytes.
 * A region read opens the file it is handed as a decoder would and keeps its
 * first byte (FakePluginLastByte, -1 when nothing opened); a hook the tests
 * set runs just before that open (FakePluginBeforeOpen). */
#include <stdatomic.h>
#include <stdio.h>
#include <string.h>

#include "image/RasterPluginAbi.h"

typedef void (*FakePluginHook)(const char* path);
static _Atomic(FakePluginHook) g_beforeOpen;
static atomic_int g_lastByte = -1;

void FakePluginBeforeOpen(FakePluginHook hook) { atomic_store(&g_beforeOpen, hook); }
int FakePluginLastByte(void) { return atomic_load(&g_lastByte); }

static void OpenAsADecoder(const char* path) {
  const FakePluginHook hook = atomic_load(&g_beforeOpen);
  if (hook) hook(path);
  int first = -1;
  FILE* f = fopen(path, "rb");
  if (f) {
    first = fgetc(f);
    fclose(f);
  }
  atomic_store(&g_lastByte, first == EOF ? -1 : first);
}

enum { kWidth = 40, kHeight = 30 };

static int Bits(const char* path) { return strstr(path, "grey") ? 8 : 24; }

static void Fill(unsigned char* rows, int rowBytes, int width, int height, int bits, int left, int top,
                 double scale) {
  for (int r = 0; r < height; ++r) {
    unsigned char* row = rows + (size_t)(height - 1 - r) * (size_t)rowBytes; /* bottom-up */
    for (int c = 0; c < width; ++c) {
      const int x = left + (int)(c / scale), y = top + (int)(r / scale);
      if (bits == 8) {
        row[c] = (unsigned char)((x + 2 * y) & 255);
      } else {
        row[3 * c] = (unsigned char)x;
        row[3 * c + 1] = (unsigned char)y;
        row[3 * c + 2] = (unsigned char)(x ^ y);
      }
    }
  }
}

static int Check(const char* path, KvtPluginProgress progress, void* context) {
  if (strstr(path, "bad")) return -20;
  if (strstr(path, "stop") && progress && progress(context, 50)) return -21;
  return 0;
}

int EcwLoadInfo(const char* path, void* geoRef, int* width, int* height, int* bits) {
  (void)geoRef;
  if (strstr(path, "bad")) return -20;
  *width = kWidth, *height = kHeight, *bits = Bits(path);
  return 1;
}

int EcwLoad(const char* path, void* geoRef, unsigned char* rows, int rowBytes, int width, int height, int bits,
            KvtPluginProgress progress, void* context) {
  (void)geoRef;
  const int check = Check(path, progress, context);
  if (check) return check;
  Fill(rows, rowBytes, width, height, bits, 0, 0, 1.0);
  return 0;
}

int EcwLoadEx(const char* path, int rect[4], double scale, unsigned char* rows, int rowBytes, int width, int height,
              int bits, KvtPluginProgress progress, void* context) {
  const int check = Check(path, progress, context);
  if (check) return check;
  OpenAsADecoder(path);
  if (rect[2] >= kWidth) rect[2] = kWidth - 1; /* the part that exists */
  Fill(rows, rowBytes, width, height, bits, rect[0], rect[1], scale);
  return 0;
}

int EcwSave(const char* path, const unsigned char* rows, int rowBytes, int width, int height, int bits,
            const void* params, KvtPluginProgress progress, void* context) {
  (void)params;
  if (Check(path, progress, context)) return 0;
  unsigned long sum = 0;
  for (int r = 0; r < height; ++r)
    for (int i = 0; i < width * bits / 8; ++i) sum += rows[(size_t)r * (size_t)rowBytes + (size_t)i];
  FILE* f = fopen(path, "w");
  if (!f) return 0;
  fprintf(f, "%d %d %d %lu", width, height, bits, sum);
  fclose(f);
  return 1;
}

void EcwGetLibVersion(unsigned* high, unsigned* low) { *high = 5, *low = 3; }

int MrSIDReadInfo(const char* path, int* width, int* height, int* bits, double mapRect[4]) {
  if (strstr(path, "bad")) return -1;
  *width = kWidth, *height = kHeight, *bits = Bits(path);
  mapRect[0] = 100, mapRect[1] = 200, mapRect[2] = 140, mapRect[3] = 230;
  return 0;
}

int MrSIDRead(const char* path, int rect[4], double scale, unsigned char* rows, int rowBytes, int width, int height,
              int bits, double mapRect[4], KvtPluginProgress progress, void* context) {
  (void)mapRect;
  if (Check(path, progress, context)) return -1;
  if (rect) OpenAsADecoder(path);
  Fill(rows, rowBytes, width, height, bits, rect ? rect[0] : 0, rect ? rect[1] : 0, scale);
  return 0;
}

unsigned long long MrSIDGetLibVersion(void) { return 0x0009000100020003ull; }

void KvtPluginFileVersion(int version[4]) {
  version[0] = 1, version[1] = 2, version[2] = 3, version[3] = 4;
}
