// Preloaded into the sanitizer run of the suite: modules that system libraries open at run time
// (the GL driver, sound plugins) stay loaded, so that LeakSanitizer can name the library of an
// allocation they keep and tests/sanitizers/lsan.supp can suppress it by that name. Test-only.
extern "C" int dlclose(void* handle) {
    (void)handle;
    return 0;
}
