/*
 * Answers as an empty document; the titled source adds its title to that base description.
 */
#include "draw/FeatureSource.h"

// What a source without a document holds: nothing.
SourceInfo FeatureSource::Describe() const {
  // Static because the returned info keeps a pointer to it.
  static const ScaleDispControl kNone{};
  SourceInfo info;
  info.scale = &kNone;
  return info;
}

int FeatureSource::Count(int, FeatureCount) const { return 0; }

FeatureCursor FeatureSource::Features(int, const _FRECT&, unsigned) const { return {}; }

SourceInfo TitledFeatureSource::Describe() const {
  SourceInfo info = FeatureSource::Describe();
  info.title = m_title;
  return info;
}
