// The progress-and-cancel object that long operations take (possibly null).
// The base class reports nothing and never asks to stop; the elevation code
// derives its own progress display from it.
#pragma once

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

private:
  int m_option = 0;
};
