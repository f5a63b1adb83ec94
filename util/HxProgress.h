// The progress-and-cancel object that long operations take (possibly null).
// The base class reports nothing and never asks to stop; the elevation code
// derives its own progress display from it.
#pragma once

#include <memory>
#include <string>

class HxProgress {
public:
  virtual ~HxProgress() = default;

  // A mask of low one-bits: total/127 below 63 gives 63, otherwise every bit
  // from the highest set bit of total/127 downwards.
  static unsigned GetStepMask(unsigned total) {
    unsigned q = total / 127u;
    if (q < 63u) return 63u;
    unsigned mask = 0;
    for (unsigned bit = 1u << 31; bit != 0; bit >>= 1) {
      if (q & bit) {
        mask = bit | (bit - 1u);
        break;
      }
    }
    return mask;
  }

  virtual void SetFraction(double /*fraction*/) {}
  // Non-zero asks the caller to stop.
  virtual int SetPosition(int /*done*/, int /*total*/) { return 0; }
  // The step of the document readers and writers: SetPosition by its other name.
  int Step(int done, int total) { return SetPosition(done, total); }
  // Where a job starts (a position without a total), and the text to show
  // beside it: the path of the file being read or written, or the title of
  // the document.
  virtual void SetPos(int /*position*/) {}
  virtual void SetText(const std::u16string& /*text*/) {}
  // A download whose length is not known beforehand (positions then come as
  // texts), the caption of the job, and a message such as a transfer error.
  virtual void SetTotalUnknown() {}
  virtual void SetCaption(const std::u16string& /*text*/) {}
  virtual void SetMessage(const std::u16string& /*text*/) {}
  virtual int QueryStop() { return 0; }
  virtual int IsCancelled() { return 0; }
  // An integer option for the display (the delimited text import sets 1
  // before it reports its lines); the base class only keeps it.
  virtual void SetOption(int option) { m_option = option; }
  int GetOption() const { return m_option; }

  // Nested progress: a reader of a document made of member documents asks
  // for a child object for its members (null: none; the caller deletes it),
  // gives it a depth and a level, and tells it where each member begins and
  // ends. The base class gives no child, has depth 0 and ignores the rest.
  virtual HxProgress* CreateChild() { return nullptr; }
  virtual void SetDepth(int /*depth*/) {}
  virtual int GetDepth() { return 0; }
  virtual void SetLevel(int /*level*/) {}
  virtual void BeginItem(int /*kind*/, int /*a*/, int /*b*/, int /*c*/, int /*d*/) {}
  virtual void EndItem() {}

private:
  int m_option = 0;
};

// The child progress object of a reader of member documents: asked of
// `parent` when it is given and its depth is below 2, then set one depth
// step below it (depth + 2, level + 1). Null when none is given.
inline std::unique_ptr<HxProgress> HxCreateChildProgress(HxProgress* parent) {
  if (!parent) return nullptr;
  const int depth = parent->GetDepth();
  if (depth >= 2) return nullptr;
  std::unique_ptr<HxProgress> child(parent->CreateChild());
  if (child) {
    child->SetDepth(depth + 2);
    child->SetLevel(depth + 1);
  }
  return child;
}

// One member read on a child progress object: begun on construction, ended
// when the scope is left, whichever way.
class HxProgressItem {
public:
  explicit HxProgressItem(HxProgress* progress) : m_progress(progress) {
    if (m_progress) m_progress->BeginItem(17, 1, -1, -1, -1);
  }
  ~HxProgressItem() {
    if (m_progress) m_progress->EndItem();
  }
  HxProgressItem(const HxProgressItem&) = delete;
  HxProgressItem& operator=(const HxProgressItem&) = delete;

private:
  HxProgress* m_progress;
};
