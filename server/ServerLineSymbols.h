// The process-wide line-symbol library: made and loaded once, by the first
// automation object of any class, from "kvt.sym" beside the module; it lives
// as long as the process.
#pragma once

#include <functional>
#include <string>

void ServerEnsureLineSymbols(const std::function<void(const std::u16string&)>& log);
