#include "image/JpegSimd.h"

namespace {

// The calling thread's override: a JpegPath, or -1 for none.
thread_local int t_streamPath = -1;

}  // namespace

JpegPath JpegStreamPath() { return t_streamPath < 0 ? JpegBestPath() : static_cast<JpegPath>(t_streamPath); }

JpegPathOverride::JpegPathOverride(JpegPath path) : m_before(t_streamPath) {
  if (JpegPathAvailable(path)) t_streamPath = path;
}

JpegPathOverride::~JpegPathOverride() { t_streamPath = m_before; }
