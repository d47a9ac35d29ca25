// The body of a deliberately wrong ZaDIR32E.dll (see faulty_dll.def): every
// export calls EngineOpen, which the import library binds by name.

extern "C" int EngineOpen();

extern "C" {
int ReductionDlgProcDLL() { return EngineOpen(); }
int ZeDadava256() { return EngineOpen() + 1; }
int ZeDadava256_CB() { return EngineOpen() + 2; }
int ZeDadavaDIB() { return EngineOpen() + 3; }
int ZeDadavaDIB_CB() { return EngineOpen() + 4; }
int ZeDadavaDispError() { return EngineOpen() + 5; }
int ZeDadavaFreePalette() { return EngineOpen() + 6; }
int ZeDadavaFreePalette_CB() { return EngineOpen() + 7; }
}
