// The built-in keys of the access record and of the signature list. Each is a
// setting in the section "DocKeys" whose default is the value this system
// writes with; a setting that is missing, or not of the key's length in
// printable ASCII characters, gives the default. Read once on first use.
#pragma once

#include <string>

// Key of the access record ("Access", 15 characters).
const std::string& DocKeyAccess();
// Password of a signature list written without a cipher ("SignList", 12 characters).
const std::string& DocKeySignList();
