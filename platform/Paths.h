#pragma once
// Where the program finds its own files (plug-ins, reports, drivers list, help) and where it may
// write (debug log, editor settings) when its own folder is read-only.
#include <QString>

// The program folder, ending in '/'. In order: the environment variable KORVEL_PROGRAM_DIR; the
// folder of the binary when it holds the program's files (the build tree); the installed layout
// "<prefix>/share/korvel" beside "<prefix>/bin"; else the folder of the binary.
QString ProgramDir();
// A folder the program may write to, ending in '/': the program folder when writable, else the
// XDG data folder "korvel" (KORVEL_WRITABLE_DIR overrides).
QString WritableDir();
// Forget the folders found so far (tests change the environment).
void ResetProgramPaths();
