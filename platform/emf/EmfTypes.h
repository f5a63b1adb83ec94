// What the metafile player tells of a play, without the player itself.
#pragma once

struct EmfPlayStats {
  int played = 0;     // records drawn or applied
  int skipped = 0;    // records not played (unknown, unsupported or malformed)
  int emfPlus = 0;    // EMF+ comment records
  int truncated = 0;  // 1 when the record walk stopped at a record that did not fit
};
