#pragma once
// TRunStatements: the statements of one script run, cut from the script one at a time as the run
// reaches them, the way the query window's run and the unattended script run both go through a
// script.
//
// The script is cut as the connection's server reads it (SqlLexOptionsFor of its dialect, the
// session's modes read first where they never were: TDirectDB::KnowSessionLiterals), and a
// statement may change that reading for the rest of the session: after a statement that may have
// set MySQL's sql_mode or PostgreSQL's standard_conforming_strings (MaySetReadingMode) has run, the
// connection reads its session's modes again (TDirectDB::ReadSessionLiterals) and the rest of the
// script is cut as the server now reads it, so that 'c:\dir\' under NO_BACKSLASH_ESCAPES ends
// where the server ends it, and "c\" under ANSI_QUOTES is a name. The script is cut one statement
// at a time, so the rest is never cut before the statements ahead of it have run. Besides, a
// statement may change the modes in ways its text does not show (a COMMIT or ROLLBACK that undoes
// a SET LOCAL or a SET of the transaction, a function that calls set_config): after any statement
// has run, the modes are read again before the next one is cut whenever that one is read
// otherwise in another mode (TStatementSplitter::nextDependsOnModes: a backslash in a literal),
// and only then, so a script without such literals costs no query more. Each statement
// passes through the plug-in's code templates (none without a plug-in).
//
// Next is called on the thread that owns the connection's statements at the time (the run's
// caller between two statements, the GUI thread for the query window); the connection and the
// plug-in are borrowed for the one call. Depends on QtCore only.
#include "core/SqlScript.h"

#include <QString>

class TDirectDB;
class TDBPlugin;

class TRunStatements {
public:
  // stripComments: each statement goes without its comments (RemoveSqlComments), read as the
  // session reads it when the statement's turn comes.
  TRunStatements(QString script, const QString& terminator, bool onNewLine, bool caseSensitive, TDirectDB& db,
                 bool stripComments = false);
  TRunStatements(const TRunStatements&) = delete;
  TRunStatements& operator=(const TRunStatements&) = delete;

  // The next statement to run on db, after the one given before has run (or failed); false when
  // the script holds no more.
  bool Next(TDirectDB& db, TDBPlugin* plugin, QString& statement);

private:
  TStatementSplitter splitter;
  const bool stripComments;
  QString last; // the statement given before, as it was run
};
