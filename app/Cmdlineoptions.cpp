/*
 * Turns the argument list into start-up settings. ScanFileArgument finds the debug switch and the
 * file to open, ParseCmdLineOptions resets and fills a TCmdLineOpt, and IsUnattendedRun reads that
 * record. The two scans share nothing, so either may run first.
 */
#include "app/Cmdlineoptions.h"

#include <QProcessEnvironment>

bool IsDebugSwitch(const QString& argument) {
  const QString up = argument.toUpper();
  return up == QLatin1String("-G") || up == QLatin1String("/G");
}

// Only the last argument decides the file. "prog a.sql -dX" returns "" because the option empties
// pending, while "prog -dX a.sql" returns "a.sql". "-G" is caught before that test, so it never
// empties pending.
QString ScanFileArgument(const QStringList& arguments, bool& debugMode) {
  QString pending;
  for (int i = 0; i < arguments.size(); ++i) {
    const QString& arg = arguments.at(i);
    if (IsDebugSwitch(arg)) {
      debugMode = true;
      continue;
    }
    if (i == 0)
      continue;
    pending = arg.startsWith(u'-') ? QString() : arg;
  }
  return pending;
}

bool ParseCmdLineOptions(const QStringList& arguments, TCmdLineOpt& opt) {
  opt.DSN.clear();
  opt.Password.clear();
  opt.UserId.clear();
  opt.OutputFile.clear();
  opt.ExportTemplate.clear();
  opt.AutoClose = false;
  opt.ShowUsage = false;
  bool passwordGiven = false;
  for (const QString& arg : arguments) {
    // A lone "-" and any argument without the dash, such as a file name, are skipped. Only the key
    // is lowered, so "-DMy DSN" sets DSN to "My DSN".
    if (!arg.startsWith(u'-') || arg.size() < 2)
      continue;
    const QChar key = arg.at(1).toLower();
    const QString value = arg.mid(2);
    switch (key.unicode()) {
    case 'd': opt.DSN = value; break;
    case 'u': opt.UserId = value; break;
    case 'p': opt.Password = value; passwordGiven = true; break;
    // -a and -? ignore any text after the key. "-g" falls to default because the debug switch
    // belongs to ScanFileArgument.
    case 'a': opt.AutoClose = true; break;
    case 'o': opt.OutputFile = value; break;
    case 'x': opt.ExportTemplate = value; break;
    case 'k': opt.SchemaDiffTemplate = value; break;
    case 'l': opt.DataDiffTemplate = value; break;
    case 't': opt.OptionT = value; break;
    case 'h': opt.HTMLTemplate = value; break;
    case 'q': opt.QueryFile = value; break;
    case '?': opt.ShowUsage = true; break;
    default: break;
    }
  }
  // "-p" with no value still counts as given, so an empty password then wins over the environment
  // variable.
  if (!passwordGiven)
    opt.Password = QProcessEnvironment::systemEnvironment().value(QLatin1String(KorvelPasswordVariable));
  return !opt.AutoClose;
}

bool IsUnattendedRun(const TCmdLineOpt& opt) { return opt.AutoClose || !opt.QueryFile.isEmpty(); }

QString CmdLineUsageText() {
  const QStringList lines = {
      QStringLiteral("Usage: korvel <fileName> | <Option:Value>"),
      QStringLiteral("Options: "),
      QStringLiteral("\t[-g debug mode]"),
      QStringLiteral("\t[-d ODBC DSN Name]"),
      QStringLiteral("\t[-u User name]"),
      QStringLiteral("\t[-p User password]"),
      QStringLiteral("\t[-q File name that hold SQL query script]"),
      QStringLiteral("\t[-a Auto close after task completion]"),
      QStringLiteral("\t[-o Output file name]"),
      QStringLiteral("\t[-x Export template file (Must exist)]"),
      QString(),
      QStringLiteral("Example:"),
      QStringLiteral("Korvel \"-dMy DSN Name\" -uAdmin -ppassword -qMyQuery.sql -s"),
      QString(),
      QStringLiteral("Important:"),
      QStringLiteral("There should not be any <space> between the option and its value and if a value "
                     "contains a space, it must be enclosed in quotes."),
  };
  return lines.join(u'\n');
}
