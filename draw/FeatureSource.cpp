#include "draw/FeatureSource.h"

// What a source without a document holds: nothing.
SourceInfo FeatureSource::Describe() const {
  static const ScaleDispControl kNone{};
  SourceInfo info;
  info.scale = &kNone;
  return info;
}

int FeatureSource::Count(int, FeatureCount) const { return 0; }

FeatureCursor FeatureSource::Features(int, const _FRECT&, unsigned) const { return {}; }

FeatureCursor FeatureSource::LabelFeatures(int kind, const _FRECT& box, unsigned fields, const FeatureLabelAsk&) const {
  return Features(kind, box, fields & ~unsigned{kFeatureLabelText});
}

SourceInfo TitledFeatureSource::Describe() const {
  SourceInfo info = FeatureSource::Describe();
  info.title = m_title;
  return info;
}
