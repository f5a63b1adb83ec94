// Thinning and thickening of two-colour 1-bit images (scanned line work).
#pragma once

class HxProgress;
class KvtImage;

// Thins the dark strokes to lines one pixel wide in place (Hilditch's
// sequential thinning with Yokoi's 8-connectivity number, as a pipeline of
// passes over a ring of `ringSize` rows: at least 64, at most 129). 1 done;
// 0 for an image that is not 1-bit with two colours, without memory, or
// stopped by the progress object (rows written so far stay thinned).
int ThinBilevelImage(KvtImage* image, int ringSize, HxProgress* progress);
// A copy with the darkest colour grown by one pixel (3 x 3); the border rows
// and columns keep the source's pixels. Null for an image that is not 1-bit.
KvtImage* DilateDarkBilevel(KvtImage* image, HxProgress* progress);
