/* The entry points an ECW / JPEG 2000 or MrSID decoder plug-in offers the
 * image library. A plug-in is a shared object named in the settings section
 * "RasterPlugins" ("Ecw", "Ecw7", "MrSID"; none by default) and loaded with
 * dlopen. Paths are UTF-8. A region read of a wide-area catalogue hands the
 * name of the descriptor the system opened ("/proc/self/fd/N"): it carries no
 * extension, so a plug-in tells the format from the file's bytes. Pixel buffers are the rows of a DIB as the bridge
 * allocated them: bottom-up, `rowBytes` apart, 8 bits (grey) or 24 bits
 * (blue, green, red). The progress callback takes a percentage and answers
 * non-zero when the caller asks the plug-in to stop.
 *
 * ECW plug-ins ("Ecw" and "Ecw7", the second preferred for whole-image and
 * region reads, the first for header reads):
 *   int EcwLoadInfo(const char* path, void* geoRef, int* width, int* height, int* bits);
 *       1 when the header was read.
 *   int EcwLoad(const char* path, void* geoRef, unsigned char* rows, int rowBytes, int width, int height,
 *               int bits, KvtPluginProgress progress, void* context);
 *   int EcwLoadEx(const char* path, int rect[4], double scale, unsigned char* rows, int rowBytes, int width,
 *                 int height, int bits, KvtPluginProgress progress, void* context);
 *       0 when the pixels were written, else the plug-in's own (negative) code.
 *       rect is left, top, right, bottom in source pixels (in and out).
 *   int EcwSave(const char* path, const unsigned char* rows, int rowBytes, int width, int height, int bits,
 *               const void* params, KvtPluginProgress progress, void* context);   1 saved
 *   void EcwGetLibVersion(unsigned* high, unsigned* low);
 * MrSID plug-in ("MrSID"; ".jp2" files go to the J2K pair):
 *   int MrSIDReadInfo(const char* path, int* width, int* height, int* bits, double mapRect[4]);
 *   int J2KReadInfo(...)  as MrSIDReadInfo;   0 when the header was read
 *   int MrSIDRead(const char* path, int rect[4], double scale, unsigned char* rows, int rowBytes, int width,
 *                 int height, int bits, double mapRect[4], KvtPluginProgress progress, void* context);
 *   int J2KRead(...)  as MrSIDRead;   0 when the pixels were written
 *       rect null: the whole image at scale 1.
 *   unsigned long long MrSIDGetLibVersion(void);
 * Any plug-in may offer void KvtPluginFileVersion(int version[4]) for its
 * version text. */
#ifndef KVT_RASTER_PLUGIN_ABI_H
#define KVT_RASTER_PLUGIN_ABI_H

typedef int (*KvtPluginProgress)(void* context, int percent);

#endif
