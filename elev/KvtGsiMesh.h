// KvtGsiMesh: elevation grids of the national survey's files. The grid-square
// record files of 50 m, 250 m and 1 km cells (KvtGsiMesh50, ...250, ...1000)
// and the 10 m and 5 m grids whose size and extent come from a header CSV
// (KvtGsiMesh10, KvtGsiMesh5). Heights are decimetres (HeightFactor 0.1).
#pragma once

#include <string>
#include <vector>

#include "elev/KvtHMesh.h"

class CFile;

class KvtGsiMesh : public KvtHMesh {
public:
  KvtGsiMesh();
  // Reads the file and sets the title "%d %s" of MeshCode and SheetName.
  int Load(const std::u16string& path) override;
  virtual int ReadFile(CFile* file);

  std::u16string SheetName;
  int MeshCode = 0;

protected:
  // The 10 m and 5 m grids: the header CSV and the data file, both open.
  virtual int ReadWithHeader(CFile* header, CFile* data);
  // Opens both paths and reads them (either missing: 0).
  int ReadHeaderAndData(const std::u16string& headerPath, const std::u16string& dataPath);
  bool m_bTitleIsSheetName = false;  // the title is the sheet name alone

  // A grid-square record file: columns x columns cells, the code's digits
  // and accepted range, the data record's size.
  int ReadRecordFile(CFile* file, int columns, int digits, int lowest, int highest, int recordSize);
};

class KvtGsiMesh50 : public KvtGsiMesh {
public:
  KvtGsiMesh50();
  int ReadFile(CFile* file) override;
};

class KvtGsiMesh250 : public KvtGsiMesh {
public:
  KvtGsiMesh250();
  int ReadFile(CFile* file) override;
};

class KvtGsiMesh1000 : public KvtGsiMesh {
public:
  KvtGsiMesh1000();
  int ReadFile(CFile* file) override;
};

// Titled with the sheet name alone.
class KvtGsiMesh10 : public KvtGsiMesh {
public:
  KvtGsiMesh10();
  // The data file; the header CSV beside it, in "..\HEADER" or in the old-header folder.
  int ReadFile(CFile* file) override;
  int ReadFiles(const std::u16string& headerPath, const std::u16string& dataPath) {
    return ReadHeaderAndData(headerPath, dataPath);
  }

protected:
  int ReadWithHeader(CFile* header, CFile* data) override;
};

// Titled with the sheet name alone.
class KvtGsiMesh5 : public KvtGsiMesh {
public:
  KvtGsiMesh5();
  // The data file; the header CSV beside it or in "..\Header".
  int ReadFile(CFile* file) override;
  int ReadFiles(const std::u16string& headerPath, const std::u16string& dataPath) {
    return ReadHeaderAndData(headerPath, dataPath);
  }

protected:
  int ReadWithHeader(CFile* header, CFile* data) override;
};

// 5 m point lists: lines of longitude and latitude as DDDMMSS.ss and a
// height in metres (tokens 3 to 5), binned into cells of CellSeconds;
// heights in centimetres. Sheet name and title are the file's name.
class KvtGsiMesh5A : public KvtGsiMesh {
public:
  KvtGsiMesh5A();
  int Load(const std::u16string& path) override;
  int ReadFile(CFile* file) override;

  double CellSeconds = 0.2;
};

// An angle written as the integer DDDMMSSss in degrees.
double DmsIntToDegrees(int dms);

// The items of a survey header CSV from item 1 (item 0 is empty): 1 for the
// form of a label and a value a line (20 items or more), 2 for one line of
// values; 0 without a file.
int ReadGsiHeaderCsv(CFile* header, std::vector<std::u16string>& items);
// A field's bytes without trailing blanks and full-width blanks, in the narrow code page.
std::u16string GsiFieldText(const char* bytes, int length);
