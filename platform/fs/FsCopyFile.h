// Copying one file's bytes to a new file that replaces its target safely
// (FsSafeSave): the copy appears complete under the target's name or not at all.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Called after each piece with the bytes copied so far and the source's size;
// answers false to stop (the target then stays as it was).
using FsCopyStep = std::function<bool(uint64_t copied, uint64_t size)>;

// Copies `from` over `to`; the copy gets the source's permission bits. false
// (errno set, or a step that stopped the copy) leaves `to` untouched.
bool FsCopyFile(const std::string& from, const std::string& to, const FsCopyStep& step = {});
