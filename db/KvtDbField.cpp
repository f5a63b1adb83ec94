/*
 * Manages the definition of one table column: setting defaults, filling it from a template record,
 * copying it, comparing it and deriving how its values are stored. Copies write the source's field
 * block to memory and read it back, so whatever the block does not hold is carried over by hand or
 * starts anew. Init resets the plain members but not the owned parts, so code that refills a used
 * field calls FreeParts first and Init second. Link, CalcKind and CalcTrigger together decide the
 * storage type, and with it the bytes per value.
 */
#include "db/KvtDbField.h"

#include <algorithm>
#include <cstring>

#include "db/KvtDbFieldLinks.h"
#include "db/KvtDbFieldType.h"
#include "util/HxMemFile.h"
#include "util/HxWideText.h"

// Clearing all n units first leaves no old text behind the new one and guarantees the terminator:
// with n = 32, at most 31 units are copied and the last stays 0.
void KvtCopyFixedText(char16_t* dst, int n, const char16_t* src) {
  if (!dst || n <= 0) return;
  std::fill(dst, dst + n, u'\0');
  const std::u16string_view s = HxView(src);
  std::copy_n(s.begin(), std::min<size_t>(s.size(), n - 1), dst);
}

namespace {
template <size_t N>
void SetFixed(char16_t (&dst)[N], const char16_t* src) {
  KvtCopyFixedText(dst, static_cast<int>(N), src);
}
template <size_t N>
std::u16string_view FixedView(const char16_t (&s)[N]) {
  // A text that fills the whole array has no terminator; find then returns the end, so the view is
  // N units long and does not read past the array.
  return std::u16string_view(s, std::find(s, s + N, u'\0') - s);
}
}  // namespace

KvtDbField::KvtDbField(int type) { Init(type); }

KvtDbField::KvtDbField(const KvtDbField& other) {
  // Members such as Type and Flags have no initializers, so they are set before the block is read
  // over them. Stored values and run-time numbers are not taken from the other field.
  Init(0);
  CopyDefinitionFrom(other);
}

KvtDbField::~KvtDbField() { FreeParts(); }

void KvtDbField::InitDefaults() { KvtFieldModuleGet(); }

// Expects the owned parts to be empty already: calculation, rank, values, pools and user texts are
// left as they are, and only the link index is freed.
void KvtDbField::Init(int type) {
  const KvtFieldDefaults& d = KvtFieldGetDefaults();
  std::fill(std::begin(Name), std::end(Name), u'\0');
  std::fill(std::begin(Head), std::end(Head), u'\0');
  std::fill(std::begin(Tail), std::end(Tail), u'\0');
  Type = type;
  Align = 0;
  Flags = 0;
  ModeEx = 0;
  CharSize = d.CharSize;
  Ext0 = 0;
  FieldSize = d.FieldSize;
  switch (type) {
    case kFtReal: Disp1 = d.DispF1, Disp2 = d.DispF2; break;
    case kFtDegree: Disp1 = d.DispD1, Disp2 = d.DispD2; break;
    case kFtRotation: Disp1 = d.DispR1, Disp2 = d.DispR2; break;
    default: Disp1 = 8, Disp2 = 1; break;
  }
  DateTimeType = 18;
  DateTimeTypeEx = 0;
  DispKeyF = DispKeyB = RenderMainKey = RenderSubKey = AttachKey = SearchKey = 0;
  HeadHide = TailHide = 1;
  Lock = Qdisp = 0;
  std::fill(std::begin(Hide), std::end(Hide), 0);
  FreeLinkIndex();
  Link = DBLink{};
  std::memset(LinkKeys, 0, sizeof(LinkKeys));
  CalcKind = CalcTrigger = 0;
  ZeroNul = AutoNumber = ShowEmptyAffix = Html = Cmyk = Ext1 = Ext2 = Confidential = SpaceReplace = 0;
  SpaceChar = 0;
  Ext3 = 0;
  BackColorOn = 0;
  BackColor = 0xFFFFFF;
  MarkWhite = 0;
  std::fill(std::begin(AccessLevel), std::end(AccessLevel), 0);
  Ext4 = 0;
  std::copy(std::begin(d.BoolStrOn), std::end(d.BoolStrOn), BoolStrOn);
  std::copy(std::begin(d.BoolStrOff), std::end(d.BoolStrOff), BoolStrOff);
  Nullable = 0;
  FieldIndex = RtValue1 = RtValue2 = RtValue3 = 0;
}

void KvtDbField::SetLinkIndex(std::unique_ptr<KvtDbLinkIndex> index) { Link.LinkIndex = std::move(index); }

void KvtDbField::FreeLinkIndex() {
  // The older-file marker is not an index and is never freed as one.
  SetLinkIndex(nullptr);
  Link.LinkIndexMarker = 0;
}

void KvtDbField::FreeParts() {
  // RowCapacity and SlotBytes describe the value arrays and must be reset with them; a capacity
  // left above -1 would claim rows that no longer exist.
  Values = {};
  SpecialValues = {};
  NullFlags = {};
  SpecialNullFlags = {};
  RowCapacity = -1;
  SlotBytes = 0;
  FreeLinkIndex();
  CalcDef.reset();
  RankDef.reset();
  EnumDef.reset();
  ChartDef.reset();
  NoteDef.reset();
  Strings.reset();
  Blobs.reset();
  UserText1.clear();
  UserText2.clear();
}

// Clears only the run-time side of the link; Status, Mode and the stored names stay.
void KvtDbField::ResetLinkRuntime() {
  FreeLinkIndex();
  Link.RefFieldIndex = Link.KeyFieldIndex = Link.MapFieldIndex = Link.DbId = 0;
}

// The definition travels through a field block, as every copy does.
void KvtDbField::CopyDefinitionFrom(const KvtDbField& other) {
  HxMemFile file;
  other.WriteBlock(&file);
  // Writing leaves the position at the end of the file, so without the rewind ReadBlock would find
  // nothing to read.
  file.SeekToBegin();
  ReadBlock(&file);
}

void KvtDbField::Assign(const KvtDbField& other) {
  // On self-assignment FreeParts would destroy the source before it is copied.
  if (&other == this) return;
  FreeParts();
  Init(0);
  CopyDefinitionFrom(other);
  // The run-time numbers are not part of the block and Init zeroes them, so they are copied by
  // hand after both.
  FieldIndex = other.FieldIndex;
  RtValue1 = other.RtValue1;
  RtValue2 = other.RtValue2;
  RtValue3 = other.RtValue3;
  ResetLinkRuntime();
  // The new pools start empty, since no rows are copied; they only mirror which pools the source
  // has.
  if (other.Strings) Strings = FieldNewStringPool();
  if (other.Blobs) Blobs = FieldNewBlobPool();
}

// A new object has nothing to free, so FreeParts is not needed. Of the run-time numbers only
// FieldIndex and RtValue1 are carried over, and no rows are copied.
std::unique_ptr<KvtDbField> KvtDbField::Clone() const {
  auto copy = std::make_unique<KvtDbField>(0);
  copy->CopyDefinitionFrom(*this);
  copy->FieldIndex = FieldIndex;
  copy->RtValue1 = RtValue1;
  return copy;
}

// Unlike Assign, this carries over only FieldIndex and RtValue1 of the run-time numbers and makes
// no pools. A null source returns false with the field untouched; copying a field onto itself
// succeeds without doing anything.
bool KvtDbField::CopyFrom(const KvtDbField* other) {
  if (!other) return false;
  if (other == this) return true;
  FreeParts();
  Init(0);
  CopyDefinitionFrom(*other);
  FieldIndex = other->FieldIndex;
  RtValue1 = other->RtValue1;
  ResetLinkRuntime();
  return true;
}

void KvtDbField::SetFromLegacy(const KvtDbFieldTemplate& r) {
  SetFromTemplate(r);
  // An older record always carries its calculation text, empty or not.
  if (!r.CalcText) SetCalcText(u"");
}

void KvtDbField::SetFromTemplate(const KvtDbFieldTemplate& r) {
  FreeParts();
  Init(0);
  SetFixed(Name, r.Name);
  SetFixed(Head, r.Head);
  SetFixed(Tail, r.Tail);
  Type = r.Type;
  Align = r.Align;
  Flags = r.Flags;
  ModeEx = r.ModeEx;
  CharSize = r.CharSize;
  FieldSize = r.FieldSize;
  Disp1 = r.Disp1;
  Disp2 = r.Disp2;
  DispKeyF = r.DispKeyF;
  DispKeyB = r.DispKeyB;
  RenderMainKey = r.RenderMainKey;
  AttachKey = r.AttachKey;
  Lock = r.Lock;
  Qdisp = r.Qdisp;
  std::copy(std::begin(r.Hide), std::end(r.Hide), Hide);
  // Must follow the affix copies above: an empty Head or Tail sets its hide flag to 1, a filled
  // one to 0.
  HeadHide = Head[0] == 0;
  TailHide = Tail[0] == 0;
  Link.Status = r.LinkStatus;
  Link.Mode = r.LinkMode;
  SetFixed(Link.RefField, r.RefField);
  SetFixed(Link.DbName, r.DbName);
  SetFixed(Link.KeyField, r.KeyField);
  SetFixed(Link.MapField, r.MapField);
  // A null text leaves the field without a calculation definition; an empty one creates a
  // definition but keeps CalcKind 0. With the text "A+B", CalcKind becomes 1 and, as Init left
  // CalcTrigger at 0, GetStorageType returns kStorageCalc unless the field is a key link.
  if (r.CalcText) {
    SetCalcText(r.CalcText);
    if (r.CalcText[0]) CalcKind = 1;
  }
}

// ---- comparing ------------------------------------------------------------------

namespace {
bool SameText(std::u16string_view a, std::u16string_view b) { return a == b; }

bool SameRanks(const KvtDbRankDef* a, const KvtDbRankDef* b) {
  // Two missing definitions are equal; one missing and one present are not.
  if (!a || !b) return !a && !b;
  if (!HxEqualsNoCase(FixedView(a->Head.Ref), FixedView(b->Head.Ref)) || a->Head.Count != b->Head.Count) return false;
  // The list sizes are checked besides Count because the loop below indexes both lists by the size
  // of the first.
  if (a->Ranks.size() != b->Ranks.size()) return false;
  for (size_t i = 0; i < a->Ranks.size(); ++i) {
    const auto& x = a->Ranks[i];
    const auto& y = b->Ranks[i];
    if (x.Rank != y.Rank || x.Range0 != y.Range0 || x.Range1 != y.Range1) return false;
  }
  return true;
}

// Compares two definitions by the bytes their write function produces, so whatever that function
// stores counts and anything it leaves out does not.
template <typename Def, typename WriteFn>
bool SameBlocks(const Def* a, const Def* b, WriteFn write) {
  if (!a || !b) return !a && !b;
  HxMemFile fa, fb;
  write(a, &fa);
  write(b, &fb);
  return fa.GetLength() == fb.GetLength() &&
         std::memcmp(fa.GetBufferPtr(), fb.GetBufferPtr(), static_cast<size_t>(fa.GetLength())) == 0;
}
}  // namespace

bool KvtDbField::IsEqual(const KvtDbField& o, int withValue) const {
  if (!SameText(FixedView(Name), FixedView(o.Name)) || !SameText(FixedView(Head), FixedView(o.Head)) ||
      !SameText(FixedView(Tail), FixedView(o.Tail)))
    return false;
  if (HeadHide != o.HeadHide || TailHide != o.TailHide || Type != o.Type || Align != o.Align || Flags != o.Flags ||
      ModeEx != o.ModeEx || CharSize != o.CharSize || FieldSize != o.FieldSize || Disp1 != o.Disp1 ||
      Disp2 != o.Disp2 || DispKeyF != o.DispKeyF || DispKeyB != o.DispKeyB || Qdisp != o.Qdisp ||
      RenderMainKey != o.RenderMainKey || DateTimeType != o.DateTimeType || DateTimeTypeEx != o.DateTimeTypeEx ||
      ZeroNul != o.ZeroNul || AutoNumber != o.AutoNumber || ShowEmptyAffix != o.ShowEmptyAffix || Html != o.Html ||
      Cmyk != o.Cmyk || Ext1 != o.Ext1 || Ext2 != o.Ext2 || Confidential != o.Confidential ||
      SpaceReplace != o.SpaceReplace || SpaceChar != o.SpaceChar || Ext3 != o.Ext3 || MarkWhite != o.MarkWhite ||
      Ext4 != o.Ext4 || BackColorOn != o.BackColorOn)
    return false;
  // The colour counts only while it is switched on: two fields with BackColorOn 0 match whatever
  // their BackColor is.
  if (BackColorOn && BackColor != o.BackColor) return false;
  if (!std::equal(std::begin(Hide), std::end(Hide), o.Hide)) return false;
  for (int i = 0; i < 3; ++i)
    if (AccessLevel[i] != o.AccessLevel[i]) return false;
  if (UserText1 != o.UserText1) return false;

  // Only the presence of a link is compared, so Status 1 and 2 match. Without a link, leftover
  // names and modes are ignored.
  if ((Link.Status != 0) != (o.Link.Status != 0)) return false;
  if (Link.Status) {
    if (Link.Mode != o.Link.Mode || FixedView(Link.DbName) != FixedView(o.Link.DbName) ||
        FixedView(Link.KeyField) != FixedView(o.Link.KeyField) ||
        FixedView(Link.MapField) != FixedView(o.Link.MapField))
      return false;
    // RefField matters only for a key link, which bit 0 of Mode marks.
    if ((Link.Mode & 1) && FixedView(Link.RefField) != FixedView(o.Link.RefField)) return false;
  }
  if (CalcKind != o.CalcKind || CalcTrigger != o.CalcTrigger) return false;
  if (!HxEqualsNoCase(GetCalcText(), o.GetCalcText())) return false;
  if (!SameRanks(RankDef.get(), o.RankDef.get())) return false;
  if (!SameBlocks(ChartDef.get(), o.ChartDef.get(), FieldChartWrite)) return false;
  if (!SameBlocks(NoteDef.get(), o.NoteDef.get(), FieldNoteWrite)) return false;

  // Only row 0 is compared, by the raw bytes of its slot. If either field has no slot there, they
  // match only when both have none.
  if (withValue) {
    const int size = GetValueSize();
    if (size != o.GetValueSize()) return false;
    const void* a = GetSlot(0);
    const void* b = o.GetSlot(0);
    if (!a || !b) return a == b;
    if (std::memcmp(a, b, static_cast<size_t>(size)) != 0) return false;
  }
  return true;
}

// ---- accessors ------------------------------------------------------------------

int KvtDbField::GetBaseType() const { return GetBaseTypeOfCode(Type); }

// The order of the tests is the precedence: key link, calculation, rank, plain link, base type. A
// calculation with a nonzero CalcTrigger is not kStorageCalc and falls through to the later tests.
// A plain link stores an integer for any nonzero Type, so Status 1, Mode 0 and Type 5 give
// kFtInteger.
int KvtDbField::GetStorageType() const {
  if (Link.Status && (Link.Mode & 1)) return kStorageKeyLink;
  if ((CalcKind == 1 || CalcKind == 3) && CalcTrigger == 0) return kStorageCalc;
  if (CalcKind == 2) return kStorageRank;
  if (Link.Status) return Type ? kFtInteger : kFtString;
  return GetBaseType();
}

// Same precedence as GetStorageType, but an ordinary field returns its exact Type instead of the
// base type; keep the two in step.
int KvtDbField::GetStorageCode() const {
  if (Link.Status && (Link.Mode & 1)) return kStorageKeyLink;
  if ((CalcKind == 1 || CalcKind == 3) && CalcTrigger == 0) return kStorageCalc;
  if (CalcKind == 2) return kStorageRank;
  if (Link.Status) return Type ? kFtInteger : kFtString;
  return Type;
}

// 0 means that a row stores no bytes, as for key links and for calculated fields with CalcTrigger
// 0. A formula field with CalcTrigger 1 gets the size of its storage type, and codes not listed
// take 16 bytes.
int KvtDbField::GetValueSize() const {
  if (CalcKind != 0 && CalcTrigger == 0) return 0;
  if (Link.Status && (Link.Mode & 1)) return 0;
  switch (GetStorageType()) {
    case 0: case 9: case 1: case 2: case 32: case 12: case 15: case 19: case 20: case 30: case 31:
      return 4;
    case 3: case 4: case 6: case 16: case 21: case 23: case 7:
      return 8;
    case 5: case 14:
      return 1;
    case 11: return kFontFaceSize;
    case 13: return kTextSizeSize;
    case 17: return kCircleSize;
    case 18: return kArcArrowSize;
    case 22: case 26: return kTextBoxSize;
    case 24: return kScaleCtrlSize;
    case 25: return kTextAttribSize;
    case 27: return 0;
    default: return 16;
  }
}

// Text alone is not enough: the definition must also have compiled entries.
bool KvtDbField::HasCalcDef() const {
  return (CalcKind == 1 || CalcKind == 3) && CalcDef && CalcDef->CompiledCount > 0;
}

bool KvtDbField::HasRankDef() const { return CalcKind == 2 && RankDef && RankDef->Head.Count > 0; }

std::u16string KvtDbField::GetCalcText() const { return CalcDef ? CalcDef->Text : std::u16string(); }

// Null removes the whole definition, while an empty text keeps one with no text; GetCalcText
// returns an empty string for both.
void KvtDbField::SetCalcText(const char16_t* text) {
  if (!text) {
    CalcDef.reset();
    return;
  }
  if (!CalcDef) CalcDef = std::make_unique<KvtDbCalcDef>();
  CalcDef->Text = text;
}

// Makes the list exactly Head.Count long: Count 5 with 3 ranks copies 3 and adds 2 zeroed ones,
// Count 2 with 3 ranks keeps the first 2. The old definition is replaced last, so def may be the
// field's own.
bool KvtDbField::SetRankDef(const KvtDbRankDef& def) {
  auto copy = std::make_unique<KvtDbRankDef>();
  copy->Head = def.Head;
  if (def.Head.Count > 0) {
    const size_t n = std::min<size_t>(static_cast<size_t>(def.Head.Count), def.Ranks.size());
    copy->Ranks.assign(def.Ranks.begin(), def.Ranks.begin() + static_cast<ptrdiff_t>(n));
    copy->Ranks.resize(static_cast<size_t>(def.Head.Count), _DBFIELD_RANKDEF_RANK{});
  }
  RankDef = std::move(copy);
  return true;
}

bool KvtDbField::GetRankDef(KvtDbRankDef& def) const {
  if (!RankDef) return false;
  def = *RankDef;
  return true;
}

void KvtDbField::SetChartDef(const KvtChartDef* src) {
  ChartDef.reset();
  if (src) ChartDef = FieldChartCopy(src);
}

void KvtDbField::SetNoteDef(const KvtNoteDef* src) {
  NoteDef.reset();
  if (src) NoteDef = FieldNoteCopy(src);
}

const char16_t* KvtDbField::GetBoolText(const KvtDbField* field, bool on) {
  if (!field) return on ? KvtFieldGetDefaults().BoolStrOn : KvtFieldGetDefaults().BoolStrOff;
  return on ? field->BoolStrOn : field->BoolStrOff;
}

// Null leaves the text unchanged, while an empty string clears it; at most 31 units are kept.
void KvtDbField::SetBoolText(bool on, const char16_t* text) {
  if (!text) return;
  if (on)
    SetFixed(BoolStrOn, text);
  else
    SetFixed(BoolStrOff, text);
}

// Only the low byte of level counts, so 0x102 is compared as 2 and fails against an AccessLevel of
// 3. An index outside 0 to 3 fails; a level of 0, as Init sets, lets everything pass.
bool KvtDbField::PassesLevel(int i, int level) const {
  if (i < 0 || i > 3) return false;
  return (level & 0xFF) >= AccessLevel[i];
}
