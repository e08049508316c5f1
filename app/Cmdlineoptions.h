#pragma once
// The command line: the option record that the main window fills at start-up and that every query
// window copies, the scan for the file to open and the debug switch, and the usage text.
//
// An option is an argument that begins with "-": its key is the first two characters (case does
// not matter) and its value the rest of the argument. Absolute paths begin with "/" here, so "/"
// does not begin an option; only the debug switch is also accepted as the whole argument "/G".
#include <QString>
#include <QStringList>

struct TCmdLineOpt {
  QString DSN;                 // -d data source name
  QString Password;            // -p password (or the environment variable KORVEL_PASSWORD)
  QString UserId;              // -u user name
  QString QueryFile;           // -q script file of the unattended run
  QString OutputFile;          // -o output file of the unattended run
  QString ExportTemplate;      // -x export template file
  QString HTMLTemplate;        // -h HTML export template file
  QString SchemaDiffTemplate;  // -k schema comparison template file
  QString DataDiffTemplate;    // -l data comparison template file
  QString OptionT;             // -t stored; nothing reads it
  bool AutoClose = false;      // -a close the program after the start-up jobs
  bool ShowUsage = false;      // -? show the usage text
};

// The environment variable that may hold the password when "-p" is not given, so that the
// password need not stand in the process list.
inline const char* const KorvelPasswordVariable = "KORVEL_PASSWORD";

// Whether the argument is the debug switch: the whole argument "-G" or "/G", in any case.
bool IsDebugSwitch(const QString& argument);

// Examines every argument from argument 0 (the program's path) on: the debug switch sets
// debugMode; every other argument from the first on becomes the file to open, which an option
// (an argument beginning with "-") empties again. Returns that file ("" for none).
QString ScanFileArgument(const QStringList& arguments, bool& debugMode);

// Fills opt from the arguments as the main window does at start-up; a later occurrence of an
// option overwrites an earlier one. Returns whether the first query window is to be opened (not
// AutoClose). The password comes from KORVEL_PASSWORD when no "-p" is given.
bool ParseCmdLineOptions(const QStringList& arguments, TCmdLineOpt& opt);

// Whether the run is unattended ("-a" or "-q" given): then no start-up question is asked.
bool IsUnattendedRun(const TCmdLineOpt& opt);

// The usage text that "-?" shows.
QString CmdLineUsageText();
