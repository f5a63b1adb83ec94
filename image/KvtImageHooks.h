// The image library's services to lower floors: the image memo reader of
// attribute tables (EngineServices::MemoImages) and the image-file loader of
// GDI+. The platform layer of GDI+ sits below the service record, so its
// loader is set through its own setter (GdipSetImageFileLoader) next to the
// record, by the project's services (project/KvtProjectServices.h) that the
// server's start-up and the tests' environment assemble.
#pragma once

class MemoImageReader;

// Image memos of kind 5 read and written as the image's stored form; the
// reader lives as long as the process.
MemoImageReader& KvtImageMemoReader();
// Makes GDI+ image files decode through KvtImage; calling it again changes nothing.
void KvtImageInstallGdiplusLoader();
