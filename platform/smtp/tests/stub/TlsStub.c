/* Stands in for the OpenSSL libraries in tests: it loads, but has none of
   their functions. */
__declspec(dllexport) int TlsStubVersion(void) { return 1; }
