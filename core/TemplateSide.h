#pragma once
// How every runner of a saved template (schema and data comparison, HTML publishing, test data,
// the transfer) connects one of the template's sides: with the side's own login values as the
// template keeps them, never with the data source the program used last.
//
// An attended run asks only for what the values lack: when they name no data source or do not
// connect, the login dialog opens once, its caption saying which side it is for (the purposes
// below: "ODBC Data Source (first database)"), showing the side's data source (named even when no
// such data source is defined), user and database type; the values chosen there then connect. An
// unattended run never asks: the values connect as they stand, or the side fails. Either way a
// failed side is named in its failure text by the data source last tried (a connection string
// without its password). The caller owns the connection returned. GUI thread only (the dialog).
#include "core/Todbc.h"

#include <QString>

#include <memory>

class QObject;

// One side's login as a template keeps it.
struct TSideLogin {
  QString dsn; // a data source name, or a connection string when user and password are both "-1"
  QString user;
  QString password;
  QString alias; // the database type the side was kept with; "" when the template keeps none
};

// What each side is for, as the login dialog's caption says it.
namespace SidePurpose {
inline const QString FirstDatabase = QStringLiteral("first database");
inline const QString SecondDatabase = QStringLiteral("second database");
inline const QString HtmlPublishing = QStringLiteral("HTML publishing");
inline const QString TestDataTarget = QStringLiteral("test data target");
inline const QString TransferSource = QStringLiteral("transfer source");
inline const QString TransferTarget = QStringLiteral("transfer target");
} // namespace SidePurpose

// Connects the side as described above; silent (a failure shows no ODBC box). The connection
// returned may be unconnected: IsConnected says, SideFailureText says why.
std::unique_ptr<TDirectDB> ConnectTemplateSide(QObject* owner, const TSideLogin& login, const QString& purpose,
                                               bool unattended);
// The database type the connected side works with: the one chosen in the dialog when it was
// asked, else the template's.
QString SideAlias(const TDirectDB& db, const TSideLogin& login);
// "Connection to <data source> failed.", with the driver's diagnostics after it when withDiagnostics.
QString SideFailureText(const TDirectDB& db, bool withDiagnostics);
