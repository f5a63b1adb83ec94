// The picture kinds that the export device has no vector form for: a
// metafile, a palette legend, a table and a vector viewport go out as nothing.
// They are drawn by the map painter only; here the picture is taken and left
// alone, so that an export neither loads their content files nor writes a
// trace of them to the output.
#include "print/KvtPicture.h"
#include "render/export/KvtAuxPaint.h"

void KvtAuxPaint::DrawMetafilePicture(KvtPicture&) {}

void KvtAuxPaint::DrawPalettePicture(KvtPicture&) {}

void KvtAuxPaint::DrawTablePicture(KvtPicture&) {}

void KvtAuxPaint::DrawOtherPicture(KvtPicture&) {}
