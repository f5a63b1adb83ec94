// The small map of the element drawing tests, made with our own writers: a
// polygon layer (a solid fill with a hole, a hatch and a bitmap fill), an arc
// layer (a plain pen with an end arrow, a dashed and a doubled pen, one label
// turned by its angle field) and a point layer (a bitmap and a vector symbol,
// one label in a framed box moved off its point, with a leader back to it).
// Each kind is labelled with a name field.
#pragma once

#include <string>

// Builds the three layers and saves the project, with a display mode of its
// own, to path (a test failure when it cannot).
void SaveElementMapProject(const std::string& path);
