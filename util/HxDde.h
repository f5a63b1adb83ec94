// Dynamic data exchange conversations. There is no DDE library on this system:
// Initialize answers 0, every client transaction fails, and the program-group
// operations answer that the connection failed. The class keeps its hooks so
// that derived classes build unchanged.
#pragma once

#include <cstdint>
#include <string>

// Declares a conversation class whose client calls are plain members and whose event hooks are
// virtual with do-nothing defaults, so a derived class overrides just the ones it needs. The
// handle from Connect is what the transaction calls and Disconnect take. HxDdeConversation is an
// incomplete type here, so callers can hold it only by pointer.
struct HxDdeConversation;

class HxDde {
public:
  HxDde();
  // Virtual, so deleting a derived object through an HxDde pointer runs the derived destructor
  // too.
  virtual ~HxDde();

  virtual void OnConnectConfirm(void*) {}
  virtual void OnDisconnect(void*) {}
  virtual int OnExecute(const char16_t*, const char16_t*) { return 0; }
  virtual void* OnRequest(const char16_t*, const char16_t*, void*) { return nullptr; }
  virtual int OnPoke(const char16_t*, const char16_t*, void*) { return 0; }
  virtual void Log(const char16_t*, ...) {}

  int Initialize(const char16_t* serviceName);
  void Uninitialize();
  void SetTimeout(uint32_t milliseconds) { m_timeout = milliseconds; }
  HxDdeConversation* Connect(const char16_t* service, const char16_t* topic);
  void Disconnect(HxDdeConversation* conversation);
  int Request(HxDdeConversation* conversation, const char16_t* item, char16_t* output, int size);
  int Poke(HxDdeConversation* conversation, const char16_t* item, const char16_t* value);
  int AdviseStart(HxDdeConversation* conversation, const char16_t* item);
  int AdviseStop(HxDdeConversation* conversation, const char16_t* item);
  int Execute(HxDdeConversation* conversation, const char16_t* command, int length);
  int ExecuteOnce(const char16_t* service, const char16_t* topic, const char16_t* command);
  int PokeOnce(const char16_t* service, const char16_t* topic, const char16_t* item, const char16_t* value);
  void* CreateTextData(const char16_t* text, void* item);

  // Refers to the member itself, so a later Initialize changes what a held reference shows.
  const std::u16string& GetServiceName() const { return m_serviceName; }
  // Stays 0, since Initialize only resets the count and Connect makes no conversation.
  int GetConnectionCount() const { return m_connections; }
  uint32_t GetTimeout() const { return m_timeout; }
  uint32_t GetInstance() const { return m_instance; }

private:
  std::u16string m_serviceName;
  int m_connections = 0;
  // Thirty seconds; Initialize leaves a value set by SetTimeout in place.
  uint32_t m_timeout = 30000;
  uint32_t m_instance = 0;
};

int HxCreateProgramGroup(HxDde* dde, const char16_t* group, const std::u16string* pairs, int count);
int HxDeleteProgramGroup(HxDde* dde, const char16_t* group);
