// The off-screen pictures of smoothed label pieces that the GDI+ canvas
// keeps to draw them again (draw/GdipCanvasText.cpp).
#pragma once

// Lets every kept picture go (the server's kept memory given back when it
// is idle); pieces drawn now are written again.
void ReleaseSmoothedPieces();
