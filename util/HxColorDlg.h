// HxColorDlg: the colour picker's sixteen custom colours and their
// persistence in the settings (section "HxColorDlg", key "CustumColors", 64
// bytes). A server shows no dialog: DoModal answers IDCANCEL and the colour
// stays the initial one.
#pragma once

#include "platform/win/WinTypes.h"

constexpr int HX_IDOK = 1;
constexpr int HX_IDCANCEL = 2;

class HxColorDlg {
public:
  explicit HxColorDlg(COLORREF initial = 0, DWORD flags = 0, void* parent = nullptr);

  // Copies 16 given colours; with null, reads the stored ones (the array is
  // kept as it is when none are stored).
  void SetCustomColors(const COLORREF* colors = nullptr);
  // Stores the 16 colours; 1 when the settings took them.
  int SaveCustomColors() const;
  // Copies the 16 colours out when the destination is not null.
  void GetCustomColors(COLORREF* destination) const;

  int DoModal() { return HX_IDCANCEL; }
  COLORREF GetColor() const { return m_color; }
  DWORD GetFlags() const { return m_flags; }

private:
  COLORREF m_color;
  DWORD m_flags;
  COLORREF m_custColors[16];
};
