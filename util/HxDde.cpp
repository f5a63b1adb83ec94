/*
 * Stores the service name and answers conversation requests with failure. Connect returns null, so
 * the one-shot forms return 0 before their transaction and Disconnect steps are reached, and the
 * program-group functions return 0 as well.
 */
#include "util/HxDde.h"

HxDde::HxDde() = default;
HxDde::~HxDde() { Uninitialize(); }

int HxDde::Initialize(const char16_t* serviceName) {
  m_serviceName = serviceName ? serviceName : u"";
  // Keeps at most 259 characters; a null name has become an empty one by here.
  if (m_serviceName.size() > 259) m_serviceName.resize(259);
  m_instance = 0;
  m_connections = 0;
  return 0;
}

void HxDde::Uninitialize() { m_instance = 0; }
HxDdeConversation* HxDde::Connect(const char16_t*, const char16_t*) { return nullptr; }
void HxDde::Disconnect(HxDdeConversation*) {}

int HxDde::Request(HxDdeConversation*, const char16_t*, char16_t* output, int size) {
  // The output is emptied even though the request fails, so a caller that reads it finds a
  // terminated text.
  if (output && size > 0) output[0] = 0;
  return 0;
}

int HxDde::Poke(HxDdeConversation*, const char16_t*, const char16_t*) { return 0; }
int HxDde::AdviseStart(HxDdeConversation*, const char16_t*) { return 0; }
int HxDde::AdviseStop(HxDdeConversation*, const char16_t*) { return 0; }
int HxDde::Execute(HxDdeConversation*, const char16_t*, int) { return 0; }

int HxDde::ExecuteOnce(const char16_t* service, const char16_t* topic, const char16_t* command) {
  HxDdeConversation* c = Connect(service, topic);
  if (!c) return 0;
  Execute(c, command, 0);
  Disconnect(c);
  return 1;
}

int HxDde::PokeOnce(const char16_t* service, const char16_t* topic, const char16_t* item, const char16_t* value) {
  HxDdeConversation* c = Connect(service, topic);
  if (!c) return 0;
  Poke(c, item, value);
  Disconnect(c);
  return 1;
}

void* HxDde::CreateTextData(const char16_t*, void*) { return nullptr; }

int HxCreateProgramGroup(HxDde* dde, const char16_t*, const std::u16string*, int) {
  // A null dde is accepted and gives 0 like a failed connection.
  return dde && dde->Connect(u"PROGMAN", u"PROGMAN") ? 1 : 0;
}

int HxDeleteProgramGroup(HxDde* dde, const char16_t*) { return dde && dde->Connect(u"PROGMAN", u"PROGMAN") ? 1 : 0; }
