// A loadable library with no mexFunction, loaded by nothing else: the host
// must refuse it and unload it again (tests/unit/sim_host_test.cpp).
#ifdef _WIN32
#define NO_ENTRY_EXPORT __declspec(dllexport)
#else
#define NO_ENTRY_EXPORT __attribute__((visibility("default")))
#endif

extern "C" NO_ENTRY_EXPORT int notAnEntryPoint() {
    return 0;
}
