// The roles the fields of an attribute table play in drawing its elements:
// font, size, rotation, colour, circles, text attributes ... (-1: none; see
// GetFieldRoles of layer/ElementText.h).
#pragma once

struct _FIELDROLES {
  int iFontFace = -1;
  int iTextSize = -1;
  int iRotation = -1;
  int iMask = -1;
  int iTextAlign = -1;
  int iColor = -1;
  int iCircle[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  int iArcArrow = -1;
  int iTextBox = -1;
  int iChart = -1;
  int iScaleCtrl = -1;
  int nTextAttrib = 0;
  int iTextAttrib[32] = {};
  int nTextAttribB = 0;
  int iTextAttribB[32] = {};

  void Reset();
};
static_assert(sizeof(_FIELDROLES) == 84 * 4);
