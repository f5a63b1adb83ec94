// The progress-and-cancel object that long operations take (possibly null).
// The base class reports nothing and never asks to stop, so a plain
// HxProgress is a valid do-nothing observer; hosts derive from it.
// _MProgress maps one part of a multi-part job onto an outer object.
#pragma once

#include <atomic>
#include <memory>
#include <string>

class HxProgress {
public:
  HxProgress() = default;
  // The stop flag may be set from another thread (SetCancel), so it is atomic;
  // copies take its value.
  HxProgress(const HxProgress& other)
      : m_bCancel(other.m_bCancel.load()), m_nStart(other.m_nStart), m_option(other.m_option) {}
  HxProgress& operator=(const HxProgress& other) {
    m_bCancel.store(other.m_bCancel.load());
    m_nStart = other.m_nStart;
    m_option = other.m_option;
    return *this;
  }
  virtual ~HxProgress() = default;

  // ---- the operations of the interface, in their slot order ----------------
  // A subordinate object (null: none). The caller owns and deletes it, and
  // calls Setup(17, 1, -1, -1, -1) on it before use.
  virtual HxProgress* CreateChild() { return nullptr; }
  virtual int Reserved1(int /*value*/) { return 0; }
  virtual int Setup(int /*kind*/, int /*mode*/, int /*a*/, int /*b*/, int /*c*/) { return 0; }
  // A job ended (successfully or not).
  virtual void Finish() {}

  // The polling mask for a loop of `total` items: total/127 below 63 gives
  // 63, otherwise every bit from the highest set bit of total/127 downwards.
  // A loop polls when (index & mask) == 1. The rule is the same for every
  // host, so callers ask it without an object.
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

  // Where a job or stage starts (0 restarts the bar after SetText).
  virtual void SetPos(int /*position*/) {}
  // A value for the display, mostly the fraction done (0 to 1). Non-zero
  // asks the caller to stop.
  virtual int SetValue(double /*value*/) { return 0; }
  // Item `done` of `total`. Non-zero asks the caller to stop.
  virtual int Step(int /*done*/, int /*total*/) { return 0; }
  virtual void Reserved2(int /*value*/) {}
  virtual int Reserved3() { return 0; }
  virtual int IsCancelled() { return m_bCancel.load(); }
  virtual void SetCancel(int cancel) { m_bCancel.store(cancel); }
  // Callers pass 0 before a pass; nothing in the base reads it.
  virtual HxProgress* SetStart(int start) {
    m_nStart = start;
    return this;
  }
  virtual void Reserved4(int /*a*/, int /*b*/) {}
  virtual void Reserved5(int /*a*/, int /*b*/) {}
  virtual void Reserved6(int /*value*/) {}
  virtual int Reserved7() { return 0; }
  virtual int Reserved8(void* /*data*/, int /*value*/) { return 0; }
  virtual void Reserved9(int /*value*/) {}
  virtual void Reserved10(int /*value*/) {}
  // The name of the running stage, or the path or title being worked on.
  virtual void SetText(const std::u16string& /*text*/) {}
  // One line of the job's log (the multi-user saves write theirs here).
  virtual void AppendLog(const std::u16string& /*line*/) {}
  virtual int Reserved11(void* /*data*/) { return 0; }
  virtual void Reserved12(int /*value*/) {}
  virtual int Reserved13() { return 0; }
  virtual void Reserved14() {}
  virtual void Reserved15() {}

  // ---- further operations the engine's hosts use ---------------------------
  // A message line about the running work, and a message to show.
  virtual void AddMessage(const std::u16string& /*text*/) {}
  virtual void ShowMessage(const std::u16string& /*text*/) {}
  // The text SetText last gave (a multi-pass job appends its pass to it and
  // gives it back at the end); the base keeps none.
  virtual std::u16string GetText() { return {}; }
  // A download whose length is not known beforehand (positions then come as
  // texts), the caption of the job, and a message such as a transfer error.
  virtual void SetTotalUnknown() {}
  virtual void SetCaption(const std::u16string& /*text*/) {}
  virtual void SetMessage(const std::u16string& /*text*/) {}
  virtual int QueryStop() { return 0; }
  // An integer option for the display (the delimited text import sets 1
  // before it reports its lines); the base class only keeps it.
  virtual void SetOption(int option) { m_option = option; }
  int GetOption() const { return m_option; }
  int GetStart() const { return m_nStart; }

  // Nested progress: a reader of a document made of member documents asks
  // for a child object for its members, gives it a depth and a level, and
  // tells it where each member ends. The base class has depth 0 and ignores
  // the rest.
  virtual void SetDepth(int /*depth*/) {}
  virtual int GetDepth() { return 0; }
  virtual void SetLevel(int /*level*/) {}
  virtual void EndItem() {}

  // Older names of Step, SetValue and Setup. They forward and cannot be
  // overridden: a host overrides the names above.
  virtual int SetPosition(int done, int total) final { return Step(done, total); }
  virtual void SetFraction(double fraction) final { SetValue(fraction); }
  virtual void BeginItem(int kind, int mode, int a, int b, int c) final { Setup(kind, mode, a, b, c); }

private:
  std::atomic<int> m_bCancel{0};
  int m_nStart = 0;
  int m_option = 0;
};

// Reports step `done` of `total` to the object (none: nothing); non-zero when
// it asks to stop or its stop flag has been set (from any thread).
inline int HxProgressStep(HxProgress* progress, int done, int total) {
  return progress && (progress->Step(done, total) != 0 || progress->IsCancelled() != 0) ? 1 : 0;
}

// Maps the progress of one part of a multi-part job onto an outer object:
// part m_iPart of m_nParts takes its share of a 0..256 scale, and only a
// changed value is passed on. The user sets the four fields before use.
class _MProgress : public HxProgress {
public:
  ~_MProgress() override = default;
  int Step(int done, int total) override;

  int m_nParts = 1;
  int m_iPart = 0;
  int m_nLast = 0;
  HxProgress* m_pOuter = nullptr;
};

inline int _MProgress::Step(int done, int total) {
  if (!m_pOuter || total == 0) return 0;
  const int inner = static_cast<int>((static_cast<long long>(done) * 256) / total);
  const unsigned parts = static_cast<unsigned>(m_nParts > 0 ? m_nParts : 1);
  const int v = static_cast<int>(static_cast<unsigned>(m_iPart * 256 + inner) / parts);
  if (v == m_nLast) return 0;
  m_nLast = v;
  return m_pOuter->Step(v, 256);
}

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

// One member read on a child progress object: set up on construction, ended
// when the scope is left, whichever way.
class HxProgressItem {
public:
  explicit HxProgressItem(HxProgress* progress) : m_progress(progress) {
    if (m_progress) m_progress->Setup(17, 1, -1, -1, -1);
  }
  ~HxProgressItem() {
    if (m_progress) m_progress->EndItem();
  }
  HxProgressItem(const HxProgressItem&) = delete;
  HxProgressItem& operator=(const HxProgressItem&) = delete;

private:
  HxProgress* m_progress;
};
