#pragma once
// Where the program finds its own files (plug-ins, reports, drivers list, help) and where it
// writes the user's own (debug log, editor settings).
#include <QString>

// The program folder, ending in '/'. In order: the environment variable KORVEL_PROGRAM_DIR; the
// folder of the binary when it holds the program's files (the build tree); the installed layout
// "<prefix>/share/korvel" beside "<prefix>/bin"; else the folder of the binary.
QString ProgramDir();
// The user's own folder for what the program writes (debug log, editor settings), ending in '/':
// the XDG data folder "korvel", made 0700 when it is created (KORVEL_WRITABLE_DIR overrides).
// Never the program folder, which may be shared.
QString WritableDir();
// Forget the folders found so far (tests change the environment).
void ResetProgramPaths();
