// The sanitizer options every harness starts with (ASAN_OPTIONS adds to them).
//
// The leak check of clang 14 takes the bounds of a dynamic TLS block from a
// header it expects 16 bytes before the block; a block of a shared library
// (the checked build's folder libraries and their thread-local state) that
// happens to start 16 bytes into a page gives it garbage bounds, and its
// tracer crashes in the leak check at the end of a run that found nothing
// ("Tracer caught signal 11"). Such blocks stay reachable through the
// thread's own table of them, so the check goes without the guess, as the
// test programs' does.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
