#pragma once
// TRowChange: the one check after a statement that inserts, updates or deletes rows, and the point
// to go back to when the check fails. Every path that changes rows (block inserts of the transfer
// and of test data, the row editor's statements) runs its statements through it.
//
// Why a return code is not enough. MariaDB Connector/ODBC returns SQL_SUCCESS_WITH_INFO, with a
// row count of 0 and no diagnostic record, for a prepared INSERT that the server refused; and the
// server keeps a value it rounded, cut or replaced (a decimal past its scale, say) with no more
// than a note, which the driver does not pass on at all. So Check reads, in this order:
//   - the return code: an error refuses the statement (the driver's diagnostics are the message);
//   - with SQL_SUCCESS_WITH_INFO, the diagnostic records: one that says a value was truncated,
//     rounded or replaced (SQLSTATE 01004, 01S07 or of class 22; on MariaDB and MySQL also the
//     server's codes 1048, 1264, 1265, 1292, 1366 and their kin) marks the statement Changed;
//   - on MariaDB and MySQL, the server's own warnings of the statement (SHOW WARNINGS, prepared
//     once on a statement handle of this object's own and run before anything else): the driver
//     returns SQL_SUCCESS for a statement the server kept with notes or warnings, and no
//     diagnostic record gives their count, so they are read after every statement; an error
//     refuses, a note or warning with one of those codes marks it Changed; when the warnings cannot
//     be read the check could not run, and the statement is Refused with the driver's text;
//   - the row count (SQLRowCount): fewer rows than the statement meant to change is Short.
// Anything but Done is a failure the caller tells aloud with Message (the server's own texts: the
// statement's diagnostics, else the connection's, where a driver puts what it has to say of a
// link that failed).
//
// Going back. A statement that landed with a changed value has landed: Begin sets a point before
// it, Keep keeps what ran since, Undo takes it back. With auto-commit on, each Begin opens a
// transaction and Keep commits it (so each kept statement still commits on its own): on MariaDB and
// MySQL by START TRANSACTION, COMMIT and ROLLBACK, auto-commit staying on (MariaDB's driver sends
// a SET to the server for each switch of it, two more round trips a point); elsewhere, and on every
// server for a caller that holds auto-commit off (HoldAutoCommitOff: a run of points on a
// connection nothing else uses meanwhile), the first Begin turns auto-commit off and End turns it
// back on, so that a point costs its COMMIT alone. Inside the caller's transaction, Begin sets
// a savepoint, Keep releases it and Undo rolls back to it, so the caller's earlier statements stay.
// Both say where the rows stand after them (TEnd):
//   - Kept (Keep only), or Back: nothing of what ran since Begin remains;
//   - Stands: the server kept changes it cannot take back: on MariaDB and MySQL the rollback says
//     so (warning 1196: a table of an engine without transactions, MyISAM, Aria, MEMORY, was
//     changed), read with SHOW WARNINGS after a rollback (never after a kept point);
//   - Unknown: no point was set (a server without savepoints), the rollback failed, or a COMMIT
//     got no answer (the link went): what ran may stand, and may still be committed by what runs
//     later on the connection.
// A Keep the driver refuses (a COMMIT that fails on a deferred constraint, a RELEASE that fails)
// goes back at once, so that nothing of it is committed later by another point; its answer is
// then that of the going back, and EndText says why the keep failed. A COMMIT whose answer is
// lost with the connection may have been done: its going back fails, Unknown.
//
// A lost connection. A statement refused as the link to the server went (the driver says the
// connection is dead once it failed) may have been done by the server before the link went: the
// verdict says so (lost) for the first statement to find it gone; a point open on a table that
// takes statements back is taken back by the server with the session, but a table that cannot
// (MyISAM, Aria) may keep the row. Later statements fail without reaching the server.
//
// Belongs to the thread that uses the connection; allocates statement handles of its own on it (on
// MariaDB and MySQL one per statement it runs, each prepared once), freed when destroyed. Depends
// on QtCore and ODBC only; shows no box.
#include <sql.h>
#include <sqlext.h>

#include <QString>

#include <array>

class TDirectDB;

class TRowChange {
public:
  enum class TOutcome {
    Done,    // every row meant changed, no value altered
    Refused, // the statement failed
    Changed, // it ran, but the server altered a value (it is to be undone)
    Short,   // fewer rows changed than meant
  };
  struct TVerdict {
    TOutcome outcome = TOutcome::Done;
    qint64 rows = -1;  // SQLRowCount (-1: the driver cannot tell)
    QString message;   // why, for anything but Done
    // Refused as the connection to the server was lost (the first statement to find it gone): the
    // server may have done it before the link went, where nothing takes it back (see LinkLost).
    bool lost = false;
    bool IsDone() const { return outcome == TOutcome::Done; }
  };

  explicit TRowChange(TDirectDB* db);
  ~TRowChange();
  TRowChange(const TRowChange&) = delete;
  TRowChange& operator=(const TRowChange&) = delete;

  // The check of a statement that has just run on stmt and returned rc. expected: the rows it
  // meant to change, -1 when any count will do (a searched UPDATE or DELETE).
  TVerdict Check(SQLHSTMT stmt, SQLRETURN rc, qint64 expected);
  // The same for a statement whose failure the caller already holds in text (a value that could
  // not be sent): Refused with that text.
  static TVerdict Refusal(const QString& message);

  // Where what ran since Begin stands after Keep or Undo (see the top of this file).
  enum class TEnd { Kept, Back, Stands, Unknown };

  // Auto-commit, where it is on, is turned off by the first Begin and stays off until End, on
  // MariaDB and MySQL too (see the top of this file); set before a run of points.
  void HoldAutoCommitOff(bool on) { holdAutoCommitOff = on; }
  // Sets a point before the next statement; false when none could be set (then Undo is Unknown).
  bool Begin();
  // Keeps what ran since Begin (commits with auto-commit on): Kept; when the driver refuses, what
  // ran is taken back and the answer is Undo's.
  TEnd Keep();
  // Takes back what ran since Begin: Back, Stands or Unknown.
  TEnd Undo();
  // The driver's text of the last Keep or Undo that failed ("" when none did).
  QString EndText() const { return endText; }
  // Turns auto-commit back on when Begin turned it off (anything still open is rolled back first).
  void End();

  // Whether the driver says the link of db to its server is gone (SQL_ATTR_CONNECTION_DEAD): asked
  // after a statement failed, to tell a lost connection from a refused statement. False where the
  // driver cannot tell.
  static bool IsLinkDead(const TDirectDB* db);
  // Whether the connection was found gone after a statement or a point failed (it then stays so:
  // a later statement fails without reaching the server, and its verdict is not lost).
  bool LinkLost() const { return linkDown; }

  // Whether a diagnostic says that a value was altered on its way in (see the top of this file).
  static bool IsChangedValue(const QByteArray& sqlState, qint32 nativeCode, bool mysqlCodes);

private:
  // The statements of the check and of its points.
  enum class TSql { Begin, Commit, Rollback, Warnings, Savepoint, Release, RollbackTo, Count };
  QByteArray Text(TSql which) const;
  // Runs one of them: on MariaDB and MySQL on a statement of its own, prepared at its first run;
  // elsewhere directly on the spare statement. False when it failed (RunDiagnostics says why).
  bool Run(TSql which);
  QString RunDiagnostics() const;
  // The server's warnings of the last statement; false when they could not be read.
  bool ServerWarnings(bool& refused, bool& changed, QString& text);
  // After a rollback that ran: Stands when the server says it could not take all back, Unknown
  // when its warnings cannot be read, else Back.
  TEnd AfterRollback();
  // True when the connection is found gone now and was not before (linkDown).
  bool LinkGoneNow();

  TDirectDB* db;
  bool mysql = false;       // MariaDB or MySQL: the server's warnings are asked for
  SQLHSTMT spare = SQL_NULL_HSTMT;
  std::array<SQLHSTMT, size_t(TSql::Count)> prepared{}; // MariaDB and MySQL: each statement, prepared
  SQLHSTMT last = SQL_NULL_HSTMT; // the statement Run ran last (its result and diagnostics)
  QString diagnostics;            // why the last Run's statement could not be prepared
  bool ownTransaction = false; // auto-commit was on: each point is a transaction of its own
  bool explicitTransaction = false; // ... opened by START TRANSACTION, auto-commit left on
  bool holdAutoCommitOff = false;
  bool pointSet = false;       // a savepoint or the own transaction is open
  QByteArray savepoint;
  QString endText;
  bool linkDown = false;       // the connection was found gone
};
