#include "design/spWizard.h"
#include "ui_spWizard.h"

#include "app/Confedit.h"
#include "core/Dbplugin.h"
#include "core/Glob.h"
#include "core/SqlScript.h"
#include "core/Tdbobjects.h"
#include "core/Todbc.h"
#include "core/TodbcRecords.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>

#include <Qsci/qsciscintilla.h>

#include <cstring>

namespace {

const QString NullValue = QStringLiteral("$$NULL");

QString KindText(qint16 kind) {
  switch (kind) {
  case 1:
    return QStringLiteral("Input");
  case 2:
    return QStringLiteral("Input/Output");
  case 3:
    return QStringLiteral("Result column");
  case 4:
    return QStringLiteral("Output");
  case 5:
    return QStringLiteral("Return value");
  default:
    return QStringLiteral("Unknown");
  }
}

bool Ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

bool IsPostgreSQL(TDirectDB* db) {
  return db && db->GetDBMSName().contains(QLatin1String("PostgreSQL"), Qt::CaseInsensitive);
}

// Whether the routine owner.name is a procedure (run with CALL) on PostgreSQL 11 or later; the
// names are bound, never part of the statement. False when it cannot be told.
bool IsPgProcedure(TDirectDB* db, const QString& owner, const QString& name) {
  SQLHSTMT st = SQL_NULL_HSTMT;
  if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, db->GetHDBC(), &st)))
    return false;
  const QByteArray sql = "select p.prokind from pg_catalog.pg_proc p join pg_catalog.pg_namespace n "
                         "on n.oid = p.pronamespace where n.nspname = ? and p.proname = ?";
  QByteArray o = owner.toUtf8(), n = name.toUtf8();
  SQLLEN ol = o.size(), nl = n.size();
  bool procedure = false;
  if (Ok(SQLPrepare(st, (SQLCHAR*)sql.constData(), SQLINTEGER(sql.size()))) &&
      Ok(SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, SQLULEN(qMax(1, int(o.size()))), 0,
                          o.data(), ol, &ol)) &&
      Ok(SQLBindParameter(st, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, SQLULEN(qMax(1, int(n.size()))), 0,
                          n.data(), nl, &nl)) &&
      Ok(SQLExecute(st)) && Ok(SQLFetch(st))) {
    char kind[8] = {};
    SQLLEN len = 0;
    procedure = Ok(SQLGetData(st, 1, SQL_C_CHAR, kind, sizeof kind, &len)) && kind[0] == 'p';
  }
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  return procedure;
}

// The SQL types whose values psqlODBC reads through its date structure (no era, no year past 9999,
// no infinity) or writes its own way (uuids in capitals): the server writes them instead.
bool DriverRewrites(qint16 sqlType) { return getSQLTypeCategory(sqlType) == 2 || sqlType == SQL_GUID; }

bool IsOutput(qint16 kind) { return kind == 2 || kind == 4; }

// The date of an ODBC date literal ("{ts '...'}"), or the text as it is when it is none: the
// value a server reads as text.
QString LiteralDate(const QString& value) {
  if (!value.startsWith(u'{') || !value.endsWith(u'}'))
    return value;
  const qsizetype open = value.indexOf(u'\'');
  const qsizetype close = value.lastIndexOf(u'\'');
  return close > open ? value.mid(open + 1, close - open - 1) : value;
}

} // namespace

SPThreadTwo::SPThreadTwo(TfrmSPWizard* w) : wizard(w) {}

void SPThreadTwo::run() { wizard->executeCall(); }

TfrmSPWizard::TfrmSPWizard(QWidget* owner) : QDialog(owner), ui(new Ui::TfrmSPWizard) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
  ui->grdMain->setColumnCount(3);
  ui->grdMain->setHorizontalHeaderLabels(
      {QStringLiteral("Parameter name"), QStringLiteral("Type"), QStringLiteral("Value")});
  ui->grdMain->verticalHeader()->hide();
  ui->grdMain->verticalHeader()->setDefaultSectionSize(20);
  ui->grdMain->setSelectionMode(QAbstractItemView::SingleSelection);
  ui->grdMain->setEditTriggers(QAbstractItemView::AllEditTriggers);
  ui->grdMain->setStyleSheet(QStringLiteral("QTableWidget::item:selected { background: yellow; color: black; }"));
  ui->grdResult->verticalHeader()->hide();
  ui->grdResult->verticalHeader()->setDefaultSectionSize(20);
  ui->grdResult->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ui->pgcMain->setStyleSheet(QStringLiteral("QTabBar::tab { min-width: 100px; }"));
  QFont courier(QStringLiteral("Courier New"));
  courier.setStyleHint(QFont::Monospace);
  ui->txtQuery->setFont(courier);
  connect(ui->btnExecute, &QPushButton::clicked, this, &TfrmSPWizard::btnExecuteClick);
  connect(ui->btnClose, &QPushButton::clicked, this, &TfrmSPWizard::btnCloseClick);
  // The columns follow the grid's own width, also when it is first laid out.
  ui->grdMain->viewport()->installEventFilter(this);
  connect(ui->grdMain, &QTableWidget::cellChanged, this, [this](int row, int col) {
    if (!filling && col == 2 && row >= 0 && size_t(row) < rows.size())
      rows[size_t(row)].value = ui->grdMain->item(row, col)->text();
  });
}

TfrmSPWizard::~TfrmSPWizard() { delete ui; }

void TfrmSPWizard::doModal(const QString& owner, const QString& name, TDirectDB* connection,
                           TDBProcCollection* collection) {
  procName = name;
  db = connection;
  procs = collection;
  ui->lblProcedureName->setText(name);
  TDBProcs* proc = collection ? collection->findProc(owner, name) : nullptr;
  if (!proc) {
    DebugLog(QStringLiteral("ERROR: Inside TfrmSPWizard::doModal(). Procedure not found in the proc list"));
    ShowInfo(QStringLiteral("Procedure name is not found"));
    return;
  }
  task = std::make_unique<SPThreadTwo>(this);
  ConfigureSQLEditor(ui->txtQuery);
  ui->pgcMain->setCurrentWidget(ui->tbQuery);
  ui->txtQuery->setText(buildCallText(proc));
  shownCallText = ui->txtQuery->text();
  showRows();
  exec();
  // The statement must not keep pointers into the buffers freed below.
  if (db && db->GetHSTMT() != SQL_NULL_HSTMT)
    SQLFreeStmt(db->GetHSTMT(), SQL_RESET_PARAMS);
  params.clear();
  rows.clear();
  task.reset();
}

QString TfrmSPWizard::buildCallText(TDBProcs* proc) {
  QString markers;
  QString open = QStringLiteral("("), close = QStringLiteral(")");
  bool returnValue = false;
  int markerCount = 1;
  params.clear();
  rows.clear();
  const QList<TDBProcFields*> fields = proc->ParamList ? *proc->ParamList : QList<TDBProcFields*>();
  for (const TDBProcFields* f : fields) {
    if (f->ParamType == 1 || f->ParamType == 4 || f->ParamType == 2) {
      markers += markerCount == 1 ? QStringLiteral("?") : QStringLiteral(", ?");
      ++markerCount;
    } else if (f->ParamType == 5) {
      returnValue = true;
    } else {
      DebugLog(QStringLiteral("WARNING: A different column type found while building the SQL for stored "
                              "procedure. The value is: ") +
               QString::number(f->ParamType));
    }
    auto p = std::make_unique<TQueryParam>();
    p->SQLType = f->DataType;
    p->ColumnSize = quint32(qMax(0, f->ColumnSize));
    p->DecimalDigits = f->DecimalDigits;
    p->ParamKind = f->ParamType;
    p->Indicator = 0;
    params.push_back(std::move(p));
    SPGridContent row;
    row.name = f->ParamName;
    row.typeName = f->TypeName;
    row.kind = f->ParamType;
    row.sqlType = f->DataType;
    rows.push_back(row);
  }
  if (markerCount != int(fields.size()))
    DebugLog(QStringLiteral("WARNING: The number of parameters in Proc Wizard does not match with the number "
                            "returned using SQLProcedures method."));
  if (markers.isEmpty() && db) {
    TDBPlugin* plugin = TDBPluginCollection::getInstance()->findByAlias(db->GetConnOptions().pluginAlias);
    if (plugin && plugin->getParameter(QStringLiteral("RequireParenInSPIfNoParam")) == QStringLiteral("no")) {
      open.clear();
      close.clear();
    }
  }
  callStatement = CallStatement(proc, returnValue, markers, !open.isEmpty(), &outputsAsRow);
  return QStringLiteral("-- provide necessary input values in the grid above and click\n-- the execute button to "
                        "run the procedure.\n-- To specify a NULL value type: $$NULL\n\n") +
         callStatement;
}

QString TfrmSPWizard::CallStatement(TDBProcs* proc, bool returnValue, const QString& markers, bool parens,
                                    bool* outputsRow) const {
  if (outputsRow)
    *outputsRow = false;
  const QString name = proc->CallableName(db);
  // Owner and name apart, each quoted when it needs.
  const QString callName = db ? db->QuoteName(proc->Owner, name) : TSqlText().Name(proc->Owner, name);
  const QString args = parens ? u'(' + markers + u')' : QString();
  if (IsPostgreSQL(db)) {
    if (IsPgProcedure(db, proc->Owner, name))
      return QStringLiteral("CALL ") + callName + u'(' + markers + u')';
    if (returnValue)
      return QStringLiteral("SELECT ") + callName + u'(' + markers + u')';
    // A function that gives rows and no output value is selected from, so that its rows are read
    // as the server writes them (see execute); so is one with an output value the driver would
    // read through its date structure: its row holds the output values, each written by the server.
    bool rows = false, outputs = false, rewritten = false;
    int inputs = 0;
    if (proc->ParamList)
      for (const TDBProcFields* f : *proc->ParamList) {
        rows = rows || f->ParamType == 3;
        outputs = outputs || IsOutput(f->ParamType);
        rewritten = rewritten || (IsOutput(f->ParamType) && DriverRewrites(f->DataType));
        inputs += f->ParamType == 1 || f->ParamType == 2;
      }
    if (rows && !outputs)
      return QStringLiteral("SELECT * FROM ") + callName + u'(' + markers + u')';
    if (rewritten) {
      QStringList marks;
      for (int i = 0; i < inputs; ++i)
        marks << QStringLiteral("?");
      if (outputsRow)
        *outputsRow = true;
      return QStringLiteral("SELECT * FROM ") + callName + u'(' + marks.join(QStringLiteral(", ")) + u')';
    }
  }
  return (returnValue ? QStringLiteral("{?=call ") : QStringLiteral("{call ")) + callName + args + u'}';
}

void TfrmSPWizard::showRows() {
  filling = true;
  ui->grdMain->setRowCount(int(rows.size()));
  for (int r = 0; r < int(rows.size()); ++r) {
    const SPGridContent& row = rows[size_t(r)];
    auto* name = new QTableWidgetItem(row.name + QStringLiteral("  (") + row.typeName + u')');
    name->setFlags(Qt::ItemIsEnabled);
    auto* kind = new QTableWidgetItem(KindText(row.kind));
    kind->setFlags(Qt::ItemIsEnabled);
    auto* value = new QTableWidgetItem(row.cut ? row.value + QStringLiteral(" \u2026") : row.value);
    if (row.cut)
      value->setToolTip(QStringLiteral("The value came back longer than its buffer: only its start is shown"));
    const bool editable = row.kind == 1 || row.kind == 2;
    value->setFlags(editable ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable : Qt::ItemIsEnabled);
    value->setForeground(row.output ? QBrush(Qt::red) : ui->grdMain->palette().text());
    ui->grdMain->setItem(r, 0, name);
    ui->grdMain->setItem(r, 1, kind);
    ui->grdMain->setItem(r, 2, value);
  }
  filling = false;
  layoutGrid();
}

void TfrmSPWizard::layoutGrid() {
  const int w = ui->grdMain->viewport()->width();
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  ui->grdMain->setColumnWidth(0, int(0.3 * w));
  ui->grdMain->setColumnWidth(1, int(0.15 * w));
  ui->grdMain->setColumnWidth(2, int(0.55 * w - (bar * 15) / 10));
}

void TfrmSPWizard::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  layoutGrid();
}

bool TfrmSPWizard::eventFilter(QObject* watched, QEvent* e) {
  if (watched == ui->grdMain->viewport() && e->type() == QEvent::Resize)
    layoutGrid();
  return QDialog::eventFilter(watched, e);
}

void TfrmSPWizard::SetValue(int index, const QString& value) {
  if (index >= 0 && size_t(index) < rows.size())
    ui->grdMain->item(index, 2)->setText(value); // the grid's change handler keeps the row's copy
}

QString TfrmSPWizard::convertValue(int index, const QString& value) const {
  if (value == NullValue || getSQLTypeCategory(params[size_t(index)]->SQLType) != 2)
    return value;
  const QString converted = ToODBCDateLiteral(value);
  if (converted != value)
    DebugLog(QStringLiteral("Converted value: From ") + value + QStringLiteral(" - to ") + converted);
  return converted;
}

void TfrmSPWizard::execute() {
  if (running || !db)
    return;
  SetBusy(true);
  ui->stbMain->showMessage(QStringLiteral("Sending request. Please wait..."));
  // The call as written runs as it was built (a name may hold a line break, which the editor would
  // give back in its own form); a text the user edited runs as it reads.
  const bool asBuilt = !callStatement.isEmpty() && ui->txtQuery->text() == shownCallText;
  const QString sql = asBuilt ? callStatement
                              : RemoveSqlComments(ui->txtQuery->text(), true, true,
                                                  SqlLexOptionsFor(db->SqlText().Dialect()))
                                    .trimmed();
  // The select of a function's output values brings them as its row; its markers are the input
  // and input/output values.
  outputsInResult = asBuilt && outputsAsRow;
  const bool pg = IsPostgreSQL(db);
  DebugLog(QStringLiteral("SQL String for stored proc wizard: ") + sql);
  const SQLHSTMT stmt = db->GetHSTMT();
  SQLFreeStmt(stmt, SQL_CLOSE);
  SQLFreeStmt(stmt, SQL_RESET_PARAMS);
  // A call that is a query (a return value, a function's rows) is read as the rest of the program
  // reads results: dates and times as the server writes them (infinity, years past 9999, BC).
  const QString run = db->ShownQuery(sql, nullptr);
  // A return value comes back through a marker in the call escape, else (SELECT f(?)) as the
  // first column of the result.
  bool hasReturn = false;
  for (const auto& p : params)
    hasReturn = hasReturn || p->ParamKind == 5;
  returnInResult = hasReturn && !sql.startsWith(QStringLiteral("{?"));
  for (size_t i = 0; i < params.size(); ++i) {
    TQueryParam& p = *params[i];
    const bool input = p.ParamKind == 1 || p.ParamKind == 2;
    QString value = input ? convertValue(int(i), rows[i].value) : QString();
    // PostgreSQL reads a date or time as text whole (era, five-digit years, infinity), which
    // psqlODBC's date structure, through which it would pass a value bound as a date, does not.
    if (pg && input && value != NullValue && DriverRewrites(p.SQLType))
      value = LiteralDate(value);
    const QByteArray bytes = input && value != NullValue ? value.toUtf8() : QByteArray();
    // Text takes up to four bytes a character; a value that comes back gets room beyond the
    // reported size, which drivers give small for unbounded text.
    qint64 size = qint64(p.ColumnSize) * 4 + 1;
    if (p.ParamKind != 1)
      size = qMax(size, OutputBuffer);
    size = qMax(size, qint64(bytes.size()) + 1);
    p.AllocBuffer(qMin(size, MaxValueBuffer));
    rows[i].cut = false;
    if (input) {
      if (value == NullValue) {
        p.Indicator = SQL_NULL_DATA;
      } else {
        // Cut to the buffer (whole characters), leaving room for the terminator.
        const int n = Utf8CompleteLen(bytes.constData(), int(qMin<qint64>(bytes.size(), p.BufferLength - 1)));
        std::memcpy(p.Buffer.get(), bytes.constData(), size_t(n));
        p.Buffer[size_t(n)] = '\0';
        p.Indicator = SQL_NTS;
      }
      rows[i].output = false;
    } else {
      p.Indicator = 0;
    }
  }
  SQLUSMALLINT n = 1;
  auto bind = [&](TQueryParam& p, SQLSMALLINT kind) {
    const SQLSMALLINT sqlType = pg && DriverRewrites(p.SQLType) ? SQLSMALLINT(SQL_VARCHAR) : p.SQLType;
    const SQLRETURN rc = SQLBindParameter(stmt, n, kind, SQL_C_CHAR, sqlType, SQLULEN(p.ColumnSize),
                                          p.DecimalDigits, p.Buffer.get(), p.BufferLength, &p.Indicator);
    if (!Ok(rc)) {
      const QString error = db->GetErrorText(SQL_HANDLE_STMT, stmt, 2);
      DebugLog(error);
      ShowError(error);
    }
    ++n;
  };
  for (auto& p : params)
    if (p->ParamKind == 5 && !returnInResult)
      bind(*p, SQL_PARAM_OUTPUT);
  for (auto& p : params)
    if (outputsInResult ? p->ParamKind == 1 || p->ParamKind == 2 : p->ParamKind != 5 && p->ParamKind != 3)
      bind(*p, outputsInResult ? SQLSMALLINT(SQL_PARAM_INPUT) : p->ParamKind);
  const QByteArray text = run.toUtf8();
  if (text.contains('\0') || !Ok(SQLPrepare(stmt, (SQLCHAR*)text.constData(), SQLINTEGER(text.size())))) {
    const QString error = db->GetErrorText(SQL_HANDLE_STMT, stmt, 2);
    DebugLog(error);
    ShowError(error);
    SetBusy(false);
    ui->stbMain->clearMessage();
    return;
  }
  showRows();
  running = true;
  ui->btnExecute->setEnabled(false);
  new ManualThread(task.get());
}

void TfrmSPWizard::executeCall() { db->ExecuteAsync(QString(), this, false); }

bool TfrmSPWizard::event(QEvent* e) {
  if (DispatchMessageEvent(e))
    return true;
  return QDialog::event(e);
}

qintptr TfrmSPWizard::WndProc(TMessage& msg, bool& handled) {
  if (msg.Msg != WM_STATEMENT_DONE) {
    handled = false;
    return 0;
  }
  statementDone(int(msg.WParam), msg.Text);
  return 0;
}

void TfrmSPWizard::statementDone(int wParam, const QString& text) {
  if (wParam == 0 || wParam == 1)
    showResults();
  else
    ShowError(text);
  SetBusy(false);
  ui->stbMain->clearMessage();
  if (!cutMessage.isEmpty())
    ui->stbMain->showMessage(cutMessage);
  cutMessage.clear();
  running = false;
  ui->btnExecute->setEnabled(true);
}

void TfrmSPWizard::showResults() {
  const int c = db->NumResultCols();
  QTableWidget* g = ui->grdResult;
  g->clear();
  g->setColumnCount(qMax(1, c));
  g->setRowCount(4); // with the header: five rows before the fetched ones
  QStringList headers;
  for (int i = 0; i < c; ++i) {
    SQLLEN size = 0;
    QString name;
    db->GetColumnHeader(i + 1, size, name);
    headers << name;
    g->setColumnWidth(i, int(qBound(SQLLEN(5), size, SQLLEN(100)) * 4));
  }
  g->setHorizontalHeaderLabels(headers);
  int r = 0;
  QString returned;
  bool returnedNull = true, haveReturned = false;
  // The output values of a call that brings them as its row: the columns of its first row, in the
  // order of the output parameters.
  std::vector<size_t> outputRows;
  if (outputsInResult)
    for (size_t i = 0; i < params.size(); ++i)
      if (IsOutput(params[i]->ParamKind))
        outputRows.push_back(i);
  while (c > 0 && db->Fetch()) {
    g->setRowCount(g->rowCount() + 1);
    for (int i = 1; i <= c; ++i) {
      if (r == 0 && size_t(i) <= outputRows.size()) {
        // The value whole, as the server wrote it.
        bool null = false;
        const QByteArray v = db->GetDataBytes(i, int(MaxValueBuffer), &null);
        SPGridContent& row = rows[outputRows[size_t(i - 1)]];
        row.value = null ? QStringLiteral("NULL") : QString::fromUtf8(v);
        row.output = true;
        row.cut = false;
        g->setItem(r, i - 1, new QTableWidgetItem(null ? QString() : row.value.left(1024)));
        continue;
      }
      if (r == 0 && i == 1 && returnInResult) {
        // The return value whole: the first column of the first row.
        bool null = false;
        const QByteArray v = db->GetDataBytes(1, int(MaxValueBuffer), &null);
        returned = QString::fromUtf8(v);
        returnedNull = null;
        haveReturned = true;
        g->setItem(r, 0, new QTableWidgetItem(null ? QString() : returned.left(1024)));
        continue;
      }
      g->setItem(r, i - 1, new QTableWidgetItem(db->GetData(i, 1024, QString())));
    }
    ++r;
  }
  QStringList cut;
  for (size_t i = 0; i < params.size(); ++i) {
    const TQueryParam& p = *params[i];
    if (p.ParamKind == 5 && returnInResult) {
      if (haveReturned) {
        rows[i].value = returnedNull ? QStringLiteral("NULL") : returned;
        rows[i].output = true;
      }
      continue;
    }
    if ((p.ParamKind != 4 && p.ParamKind != 2 && p.ParamKind != 5) || (outputsInResult && IsOutput(p.ParamKind)))
      continue;
    // A NULL comes back as the indicator, the buffer keeping whatever it held.
    const qsizetype held = qsizetype(qstrnlen(p.Buffer.get(), size_t(p.BufferLength)));
    rows[i].value = p.Indicator == SQL_NULL_DATA ? QStringLiteral("NULL") : QString::fromUtf8(p.Buffer.get(), held);
    rows[i].output = true;
    // The driver reports the whole length (or no total) when the value did not fit.
    rows[i].cut = p.Indicator != SQL_NULL_DATA &&
                  (p.Indicator == SQL_NO_TOTAL || p.Indicator >= p.BufferLength || held >= p.BufferLength - 1);
    if (rows[i].cut)
      cut << rows[i].name + QStringLiteral(" (") + QString::number(held) +
                 (p.Indicator > held ? QStringLiteral(" of ") + QString::number(p.Indicator) : QString()) +
                 QStringLiteral(" bytes)");
  }
  ui->pgcMain->setCurrentWidget(ui->tbResult);
  showRows();
  db->CloseCursor();
  if (!cut.isEmpty())
    cutMessage = QStringLiteral("Value cut to its buffer: ") + cut.join(QStringLiteral(", "));
}

void TfrmSPWizard::btnCloseClick() { close(); }

void TfrmSPWizard::closeEvent(QCloseEvent* e) {
  if (running)
    e->ignore();
  else
    QDialog::closeEvent(e);
}

void TfrmSPWizard::reject() {
  if (!running)
    QDialog::reject();
}
