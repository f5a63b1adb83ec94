// How a session uses a project other sessions share: paints, searches,
// attribute answers, tips and inquiries read it side by side; edits, display
// settings written to the project, saves, merges and undo change it alone.
#pragma once

enum class MgrUse { kRead, kChange };
