// TDifferentiator: the catalog of a side read in as few driver calls as the driver allows. The
// columns of every table (or view) of an owner come from one SQLColumns call with the table
// pattern "%", read in blocks and grouped by table in memory, instead of one call per table.
// The records are the ones the per-table reader (TDirectDB::FillColumnInformation) makes, field
// for field, with the same cuts of long texts, so the report does not change. SQLPrimaryKeys,
// SQLForeignKeys and SQLStatistics take no patterns: keys and indexes are still read per table,
// and only those the comparison shows.
#include "compare/DBDiffEngine.h"

#include "core/Glob.h"
#include "core/Todbc.h"

#include <QHash>

#include <sqlext.h>

namespace {

// The byte cuts of the per-table reader's buffers: a text is at most this many bytes, and ends at
// a NUL the driver wrote into it.
constexpr qsizetype NameBytes = 255;     // names, schema, default value
constexpr qsizetype TypeNameBytes = 128; // the type name

QString cutText(QByteArrayView v, bool isNull, qsizetype limit) {
  if (isNull)
    return QString();
  v = v.first(std::min(v.size(), limit));
  const qsizetype nul = v.indexOf('\0');
  if (nul >= 0)
    v = v.first(nul);
  return QString::fromUtf8(v);
}

// A number column as the per-table reader binds it: NULL (or no number) reads as 0.
qint64 number(QByteArrayView v, bool isNull) {
  if (isNull)
    return 0;
  bool ok = false;
  const qint64 n = v.toByteArray().trimmed().toLongLong(&ok);
  return ok ? n : 0;
}

// Frees a catalog statement on every path.
class TStatement {
public:
  explicit TStatement(TDirectDB* db) {
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, db->GetHDBC(), &m_st)))
      m_st = SQL_NULL_HSTMT;
  }
  ~TStatement() {
    if (m_st != SQL_NULL_HSTMT) {
      SQLFreeStmt(m_st, SQL_CLOSE);
      SQLFreeHandle(SQL_HANDLE_STMT, m_st);
    }
  }
  TStatement(const TStatement&) = delete;
  TStatement& operator=(const TStatement&) = delete;
  SQLHSTMT handle() const { return m_st; }

private:
  SQLHSTMT m_st = SQL_NULL_HSTMT;
};

} // namespace

int TDifferentiator::readColumnsInBulk(TDirectDB* db, TDBTableCollection& objects) {
  if (!db || !db->IsConnected() || objects.getCount() == 0)
    return 0;
  // The objects by owner, then by name; an owner's columns come in one call.
  QHash<QString, QHash<QString, TDBTableHolder*>> byOwner;
  for (int i = 0; i < objects.getCount(); ++i) {
    TDBTableHolder* h = objects.getItem(i)->getHolder();
    byOwner[h->Owner].insert(h->TableName, h);
  }
  const bool readDefaults = db->GetODBCVersion() >= 3.0f;
  int filled = 0;
  for (auto owner = byOwner.cbegin(); owner != byOwner.cend(); ++owner) {
    TStatement st(db);
    if (st.handle() == SQL_NULL_HSTMT)
      return filled;
    const QByteArray ownerArg = owner.key().isEmpty() ? QByteArray() : db->EscapeSearchPattern(owner.key()).toUtf8();
    const SQLRETURN rc = SQLColumns(st.handle(), nullptr, 0,
                                    owner.key().isEmpty() ? nullptr : (SQLCHAR*)ownerArg.constData(),
                                    owner.key().isEmpty() ? SQLSMALLINT(0) : SQLSMALLINT(SQL_NTS), (SQLCHAR*)"%",
                                    SQL_NTS, nullptr, 0);
    if (!SQL_SUCCEEDED(rc)) {
      // The driver refuses the pattern: these objects are read one at a time when compared.
      DebugLog(QStringLiteral("The columns of all tables could not be read at once; reading them per table: ") +
               db->GetErrorText(SQL_HANDLE_STMT, st.handle()));
      continue;
    }
    QHash<TDBTableHolder*, QList<TDBFields*>> read;
    bool failed = false;
    {
      TRowReader reader(db, 4096, st.handle(), false, int(NameBytes) + 2);
      reader.Begin(13);
      for (;;) {
        const SQLRETURN frc = reader.FetchRow();
        if (frc == SQL_NO_DATA)
          break;
        if (frc == SQL_ERROR || frc == SQL_INVALID_HANDLE) {
          failed = true;
          break;
        }
        bool null[14] = {};
        QByteArrayView v[14];
        for (int c : {2, 3, 4, 5, 6, 7, 9, 11, 13})
          v[c] = reader.Value(c, &null[c]);
        TDBTableHolder* holder = owner->value(cutText(v[3], null[3], NameBytes));
        if (!holder || cutText(v[2], null[2], NameBytes) != owner.key())
          continue;
        auto* f = new TDBFields;
        f->FieldName = cutText(v[4], null[4], NameBytes);
        f->TypeName = cutText(v[6], null[6], TypeNameBytes);
        f->SQLType = qint16(number(v[5], null[5]));
        f->Size = qint32(number(v[7], null[7]));
        f->cbPrecision = f->Size;
        f->ibScale = qint16(number(v[9], null[9]));
        f->Nullable = qint16(number(v[11], null[11])) != 0;
        f->DefaultValue = readDefaults ? cutText(v[13], null[13], NameBytes) : QString();
        read[holder].append(f);
      }
    }
    if (failed) {
      // A read that broke off gives nothing: these objects are read one at a time.
      DebugLog(QStringLiteral("Reading the columns of all tables broke off; reading them per table: ") +
               db->GetErrorText(SQL_HANDLE_STMT, st.handle()));
      for (auto& list : read)
        qDeleteAll(list);
      continue;
    }
    for (TDBTableHolder* h : *owner) {
      // An object the call did not list (no columns, or named otherwise) is read on its own.
      if (!read.contains(h))
        continue;
      if (!h->FieldList)
        h->FieldList = new QList<TDBFields*>;
      FreeRecords(h->FieldList);
      *h->FieldList = read.take(h);
      columnsRead.insert(h);
      ++filled;
    }
  }
  return filled;
}

void TDifferentiator::readForeignKeys(TDirectDB* db, TDBTableHolder* holder) {
  if (!db->IsFunctionSupported(SQL_API_SQLFOREIGNKEYS))
    return;
  TStatement st(db);
  if (st.handle() != SQL_NULL_HSTMT)
    db->FillForeignKeys(st.handle(), holder, holder->Owner, holder->TableName);
}
