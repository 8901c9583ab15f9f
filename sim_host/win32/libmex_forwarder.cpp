// libmex.dll holds no code of its own: libmex.def forwards mexErrMsgTxt to
// libmx.dll, so that the module's two host libraries share one call state.
// A DLL needs at least one object file; this is it.
