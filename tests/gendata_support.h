#pragma once
// What the test data tests share: a random source that replays a fixed sequence of draws, a
// window that records the run's WM_JOB_STATUS messages, and rules built from a table's columns the
// way the wizard builds its defaults.
#include "core/Todbc.h"
#include "core/TodbcRecords.h"
#include "platform/Messages.h"
#include "testdata/GenRandom.h"
#include "testdata/TestDataDefaults.h"
#include "testdata/Tfinfo.h"

#include <QEvent>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// Gives the draws it was fed, in order and then again from the first; ignores seeds.
class TScriptedRandom : public TRandomSource {
public:
  explicit TScriptedRandom(std::vector<int> draws = {0}) { Feed(std::move(draws)); }
  void Feed(std::vector<int> draws) {
    m_draws = draws.empty() ? std::vector<int>{0} : std::move(draws);
    m_next = 0;
    m_taken = 0;
  }
  void seed(quint32) override {}
  int next() override {
    const int v = m_draws[m_next];
    m_next = (m_next + 1) % m_draws.size();
    ++m_taken;
    return v;
  }
  int Taken() const { return m_taken; }

private:
  std::vector<int> m_draws;
  size_t m_next = 0;
  int m_taken = 0;
};

// Records every WM_JOB_STATUS sent to it; onJob runs for each (on the GUI thread, as the message
// is handled).
class TJobWindow : public QObject {
public:
  struct TJob {
    qintptr wParam = 0;
    qintptr lParam = 0;
    QString text;
  };
  QList<TJob> jobs;
  std::function<void(const TJob&)> onJob;

  bool event(QEvent* e) override {
    if (e->type() != TMessageEvent::eventType())
      return QObject::event(e);
    const TMessage& m = static_cast<TMessageEvent*>(e)->Message;
    if (m.Msg == WM_JOB_STATUS) {
      const TJob job{m.WParam, m.LParam, m.Text};
      jobs << job;
      if (onJob)
        onJob(job);
    }
    return true;
  }
  int Count(qintptr wParam) const {
    int n = 0;
    for (const TJob& j : jobs)
      n += j.wParam == wParam;
    return n;
  }
  bool Finished() const { return Count(3) > 0; }
  QStringList Texts(qintptr wParam) const {
    QStringList out;
    for (const TJob& j : jobs)
      if (j.wParam == wParam)
        out << j.text;
    return out;
  }
  QList<qintptr> Progress() const {
    QList<qintptr> out;
    for (const TJob& j : jobs)
      if (j.wParam == 1)
        out << j.lParam;
    return out;
  }
};

// One rule per column of the table (owner and name apart), as the wizard starts its defaults:
// random data, no NULLs.
inline QList<TTDFieldInfo*> RulesOf(TDirectDB& db, const QString& table, const QString& owner = QString()) {
  TDBTableHolder holder;
  holder.Owner = owner;
  holder.TableName = table;
  db.FillColumnInformation(&holder);
  QList<TTDFieldInfo*> rules;
  if (holder.FieldList)
    for (const TDBFields* c : *holder.FieldList)
      rules << NewColumnRule(*c);
  ClearHolderDetails(&holder);
  return rules;
}

inline TTDFieldInfo* RuleNamed(const QList<TTDFieldInfo*>& rules, const QString& name) {
  for (TTDFieldInfo* r : rules)
    if (r->columnName.compare(name, Qt::CaseInsensitive) == 0)
      return r;
  return nullptr;
}

// The six-column table of the runs and the bench, whose parent_id references parent(id).
inline QString SixColumnTableSql(const QString& table, const QString& parent) {
  return QStringLiteral("create table %1 (id integer not null primary key, code varchar(12), amount numeric(10,2), "
                        "born date, active boolean, parent_id integer references %2(id))")
      .arg(table, parent);
}

// Its rules: a key sequence from 1, unique formatted codes after AAA-0000, decimals from 10 to 500
// with a NULL share of 30, dates in 2000 to 2010, random booleans, and the foreign key read from
// the parent. The rules are those RulesOf made for the table.
inline void SetSixColumnRules(const QList<TTDFieldInfo*>& rules, const QString& parent) {
  TTDFieldInfo* id = RuleNamed(rules, QStringLiteral("id"));
  id->method = MethodFormatted;
  id->isKey = true;
  id->startValue = QStringLiteral("1");
  id->increment = QStringLiteral("1");
  TTDFieldInfo* code = RuleNamed(rules, QStringLiteral("code"));
  code->method = MethodFormatted;
  code->format = QStringLiteral("$$$-####");
  code->startValue = QStringLiteral("AAA-0000");
  TTDFieldInfo* amount = RuleNamed(rules, QStringLiteral("amount"));
  amount->method = MethodFormatted;
  amount->from = QStringLiteral("10");
  amount->to = QStringLiteral("500");
  amount->decimalsAllowed = true;
  amount->nullPercent = 30;
  TTDFieldInfo* born = RuleNamed(rules, QStringLiteral("born"));
  born->method = MethodFormatted;
  born->from = QStringLiteral("2000,1,1,0,0,0,0");
  born->to = QStringLiteral("2010,12,31,0,0,0,0");
  born->includeTime = false;
  TTDFieldInfo* parentId = RuleNamed(rules, QStringLiteral("parent_id"));
  parentId->method = MethodTable;
  parentId->sourceTable = parent;
  parentId->sourceColumn = QStringLiteral("id");
}
