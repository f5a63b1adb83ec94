/*
 * Keeps each thread's page scopes as a chain linked through m_previous, so nested scopes must end
 * innermost first.
 */
#include "util/HxPageScope.h"

namespace {

thread_local HxPageScope* t_page = nullptr;

}  // namespace

HxPageScope::HxPageScope() : m_previous(t_page) { t_page = this; }

HxPageScope::~HxPageScope() { t_page = m_previous; }

HxPageScope* HxPageScope::Current() { return t_page; }

void HxPageScope::NoteBusy(const std::string& reason) {
  if (t_page && t_page->busy.empty()) t_page->busy = reason;
}
