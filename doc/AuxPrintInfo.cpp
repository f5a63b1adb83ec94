/*
 * Stores a block of print values, four texts and a print frame as one fixed-size binary head
 * followed by the data its file pointers refer to, and loads it back. Copying between objects,
 * writing and reading share one helper for the plain values, while texts and frame take their own
 * route in each case. The XML entry points work apart from this binary layout.
 */
#include "doc/AuxPrintInfo.h"

#include <algorithm>
#include <iterator>

#include "doc/BlockFile.h"
#include "doc/BlockHead.h"
#include "doc/KvtBaseParser.h"
#include "doc/PrintFrameRecord.h"
#include "util/HxFileBase.h"
#include "util/HxXmlWriter.h"

namespace {

#pragma pack(push, 4)
// The 4-byte packing matters: with 8-byte alignment for the doubles, the size would be padded from
// 772 to 776.
struct AuxPrintHead {
  int32_t Size;
  uint8_t Zero1[12];
  double D[7];
  int32_t A;
  int32_t B[5];
  HxRotRect PrintView;
  int32_t C[2];
  uint8_t Block2[40];
  int32_t E;
  int32_t F;
  int32_t G;
  _FILEPTR_S Text[4];
  _FILEPTR_S Frame;
  _FILEPTR_S Spare1[11];
  int32_t H;
  uint8_t Zero2[252];
  _FILEPTR_S Spare2[4];
};
#pragma pack(pop)

static_assert(sizeof(AuxPrintHead) == AuxPrintInfo::kHeadSize, "the auxiliary print head is 772 bytes");
static_assert(offsetof(AuxPrintHead, A) == 72 && offsetof(AuxPrintHead, PrintView) == 96 &&
              offsetof(AuxPrintHead, E) == 184 && offsetof(AuxPrintHead, Text) == 196 &&
              offsetof(AuxPrintHead, Frame) == 260 && offsetof(AuxPrintHead, H) == 452 &&
              offsetof(AuxPrintHead, Spare2) == 708);

// The numbers and blocks of the head, in either direction.
template <typename Src, typename Dst>
void CopyAuxValues(const Src& s, Dst& d) {
  // Texts and frame are left out because the head holds them as file pointers, not as content.
  for (int i = 0; i < 7; ++i) d.D[i] = s.D[i];
  d.A = s.A;
  std::copy(std::begin(s.B), std::end(s.B), d.B);
  d.PrintView = s.PrintView;
  std::copy(std::begin(s.C), std::end(s.C), d.C);
  std::copy(std::begin(s.Block2), std::end(s.Block2), d.Block2);
  d.E = s.E;
  d.F = s.F;
  d.G = s.G;
  d.H = s.H;
}

}  // namespace

AuxPrintInfo::AuxPrintInfo() : m_frame(NewPrintFrameRecord()) {}

// Delegating first creates the frame that Assign copies into.
AuxPrintInfo::AuxPrintInfo(const AuxPrintInfo& other) : AuxPrintInfo() { Assign(other); }

AuxPrintInfo& AuxPrintInfo::operator=(const AuxPrintInfo& other) {
  Assign(other);
  return *this;
}

AuxPrintInfo::~AuxPrintInfo() = default;

void AuxPrintInfo::Assign(const AuxPrintInfo& source) {
  if (&source == this) return;
  CopyAuxValues(source, *this);
  std::copy(std::begin(source.Text), std::end(source.Text), Text);
  // Copies the frame's content, not its pointer, so both objects keep separate frames.
  m_frame->CopyFrom(*source.m_frame);
}

void AuxPrintInfo::Write(CFile* file) {
  AuxPrintHead head{};
  head.Size = kHeadSize;
  const uint64_t start = file->GetPosition();
  // Reserves the head's 772 bytes so that texts and frame land behind it; the pointers are known
  // only afterwards, hence the rewrite at the end.
  file->Write(&head, sizeof head);

  CopyAuxValues(*this, head);
  for (int i = 0; i < 4; ++i) WriteFilePtrSString(file, &head.Text[i], Text[i], start, 0);
  WriteFilePtrSObject(file, &head.Frame, m_frame.get(), start, 0);

  DocRewriteHead(file, start, &head, sizeof head);
}

int AuxPrintInfo::Read(CFile* file, int length) {
  if (!file || length < kHeadSize) return 0;
  const uint64_t start = file->GetPosition();
  AuxPrintHead head;
  // A short read or a different stored size returns 0 before any member has changed.
  if (!DocReadExact(file, &head, sizeof head) || head.Size != kHeadSize) return 0;

  CopyAuxValues(head, *this);
  for (int i = 0; i < 4; ++i) ReadFilePtrSString(file, &head.Text[i], Text[i], start, 0);
  ReadFilePtrSObject(file, &head.Frame, m_frame.get(), start, 0);
  return 1;
}

int AuxPrintInfo::WriteXmlFile(CFile* file) {
  if (!file) return 0;
  HxXmlWriter writer;
  writer.SetFile(file);
  writer.SetFileName(file->GetFilePath());
  writer.WriteHeader();
  writer.WriteGeneratedOn();
  return 1;
}

int AuxPrintInfo::ReadXmlFile(CFile* file) {
  if (!file) return 0;
  KvtBaseParser parser(0);
  parser.ParseFileBytes(file, 0);
  return 1;
}
