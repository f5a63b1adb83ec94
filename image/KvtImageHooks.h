// Start-up of the image library's services to lower floors: the image memo
// reader of attribute tables (MemoSetImageReader) and the image-file loader of
// GDI+ (GdipSetImageFileLoader). The automation server calls
// it at start-up next to RasterInstallPictureHooks and RasterInstallWicCodecs;
// tests call it themselves. Calling it again changes nothing.
#pragma once

void KvtImageInstallHooks();
