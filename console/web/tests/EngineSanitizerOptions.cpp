// The web engine's own code (Chromium, not built with the sanitizers) frees some objects
// through a base of another size and keeps some allocations for the process's life; only
// its libraries are exempted, for the test programs of the web viewer alone.
extern "C" const char* __asan_default_options() {
    return "new_delete_type_mismatch=0";
}
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libQt6WebEngineCore\nleak:libQt6WebEngineWidgets\nleak:libQt6Quick\nleak:libQt6Qml\nleak:"
           "libfontconfig\n";
}
