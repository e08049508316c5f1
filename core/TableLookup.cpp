#include "core/TableLookup.h"

#include "core/Todbc.h"
#include "core/TodbcRecords.h"

#include <QStringList>

QList<TTableName> TablesNamedBy(TDirectDB* db, const QString& text) {
  QList<TTableName> found;
  if (!db || !db->UsesOwners())
    return found;
  for (qsizetype dot = text.indexOf(u'.'); dot >= 0; dot = text.indexOf(u'.', dot + 1)) {
    const QString owner = text.left(dot), name = text.mid(dot + 1);
    if (owner.trimmed().isEmpty() || name.isEmpty())
      continue;
    TDBTableHolder row;
    const bool silent = db->IsSilent();
    db->SetSilent(true);
    const bool listed = db->FillTableHolder(KindTableAndView, &row, name, owner);
    db->SetSilent(silent);
    if (listed && row.Owner == owner && row.TableName == name)
      found.append({owner, name});
  }
  return found;
}

bool FindTableNamedBy(TDirectDB* db, const QString& text, const QString& where, TTableName& table, QString& error,
                      bool* several) {
  if (several)
    *several = false;
  if (!db || !db->UsesOwners() || !text.contains(u'.')) {
    table = {QString(), text};
    if (!text.isEmpty())
      return true;
    error = QStringLiteral("The table has no name.");
    return false;
  }
  const QList<TTableName> found = TablesNamedBy(db, text);
  if (found.size() == 1) {
    table = found.first();
    return true;
  }
  const QString in = where.isEmpty() ? QString() : QStringLiteral(" in ") + where;
  if (found.isEmpty()) {
    error = QStringLiteral("The table ") + text + QStringLiteral(" was not found") + in + u'.';
    return false;
  }
  if (several)
    *several = true;
  QStringList names;
  for (const TTableName& t : found)
    names << db->QuoteName(t.owner, t.name);
  error = QStringLiteral("The name ") + text + QStringLiteral(" fits more than one table") + in + QStringLiteral(" (") +
          names.join(QStringLiteral(", ")) + u')';
  return false;
}
