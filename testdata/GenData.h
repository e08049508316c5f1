#pragma once
// TGenData: the test data engine. It fills one table with generated rows by the rules of its
// columns (TTDFieldInfo) and the run options (TDGOptions), and reads and writes those as a test
// data template ("*.tdt").
//
// Made two ways: for the wizard, with the wizard's window, rule list and options (borrowed) and
// the login of the wizard's connection; or empty, to read a template's options alone (it then owns
// what it reads). The rules and options must not change while a run is in progress.
//
// A run (generateData) happens on a worker (TGenDataThread) on a connection of the engine's own,
// opened from the login it holds; it never shows the login dialog. It describes one buffer per
// INSERT parameter (the columns that take values), sized for the values the column holds, fills
// the buffers row by row (the generators below) and sends the rows many per statement through
// TBlockInsert: a block is up to 500 rows of whole progress steps and ends where the interim query
// runs. Blocks are inserted one after the other on a thread of the run's (the only user of the
// connection meanwhile) while the run's thread generates the next block and reports progress. The
// progress of a step is sent once the block holding it has landed, so the count shown is always
// the rows inserted; the interim query runs after exactly each interval of rows, before any later
// row is made. The first row that fails stops the run (its driver text in the ODBC error box);
// the rows before it land. It reports to
// the window with WM_JOB_STATUS, posted (the run never waits for the window): 2 started, 1 rows
// done (lParam: the count), 4 a status text, 5 an error text, and 3 finished, which every run
// sends last whatever happened. A block is made only once the window has taken every count sent
// before it (the block in flight is inserted meanwhile), so that Cancel, pressed on a count shown,
// keeps at most the two blocks made by then. Cancel is setStop(true) from any thread; the run looks
// at it before each block it makes, and stops once the blocks already made (at most two, 1,000
// rows) have landed and their progress has been sent.
//
// The run's end is endRun, on the window's (the GUI) thread once the worker has ended (the
// worker's finished signal; TGenDataThread calls it): the driver's text of the row that failed in
// the ODBC error box, the question (commit or roll back) and the transaction's end on the run's
// connection, then the finished message. The worker never asks anything.
//
// A column whose rule reads a text file or another table takes each value as the column holds it
// whole (core/ValueIO.h, BindFor): a value whose form is not the column's bound text (a double or
// an integer SQLite keeps exactly only from the number itself, a blob, a text holding a NUL, which
// goes as its bytes cast back to a text) or that is longer than its buffer goes in a row of its
// own (TBlockInsert::InsertRow), which ends its block; a value the column cannot hold (a text with
// a NUL into PostgreSQL, a text into a MariaDB number) ends the run as an error naming the record
// number and the column, as a generator's value that does not fit its column does. Into a SQLite
// column that keeps numbers as doubles a source's numbers are bound as doubles, in the block.
//
// The generators draw from the engine's TRandomSource (GenRandom.h), seeded once per run; a test
// puts in a source of its own to replay a fixed sequence. Their per-parameter state (the last
// value of a sequence, of a unique value, of a per-day date sequence) is the state list, one entry
// per INSERT parameter. A column of the other category takes random UUIDs or random bytes where its
// type is one of those (OtherValues), and nothing else: a rule that asks for other values of it is
// refused before the first row, naming the column (CannotFill).
#include "core/QueryParam.h"
#include "core/ValueIO.h"
#include "testdata/ColumnType.h"
#include "testdata/Tfinfo.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <atomic>
#include <memory>
#include <vector>

class QObject;
class TDBFields;
class TDataHolder;
struct TSourceValue;
class TDirectDB;
class TRandomSource;

// The first text of every template.
inline constexpr char TemplateMagic[] = "Korvel Data Template File";
// The login texts kept in a template: at most this many bytes (longer ones are cut).
constexpr int TemplateDSNBytes = 1023;
constexpr int TemplateUserBytes = 63;
// Templates are small; a larger file is not one.
constexpr qint64 MaxTemplateBytes = 16 * 1024 * 1024;
// Size of the random buffer and the longest random text.
constexpr int RandomBufferSize = 1024;
// Character parameters hold at most this many characters.
constexpr int MaxCharParamChars = 1023;
// Random binary values are this many bytes (fewer where the column holds fewer).
constexpr int RandomBytes = 16;
// The 25 blanks between the date and the counter of a per-day date sequence's state entry.
inline const QString PerDaySeparator = QString(25, u' ');

class TGenData {
public:
  TGenData(QObject* window, QList<TTDFieldInfo*>* rules, TDGOptions* options, const QString& dsn,
           const QString& user, const QString& password);
  TGenData();
  ~TGenData();
  TGenData(const TGenData&) = delete;
  TGenData& operator=(const TGenData&) = delete;

  // ---- Templates
  // Writes the login (without its password), the options and the rules; the bytes written, 0 on
  // failure (reported to the window as an error text).
  int saveTemplate(const QString& fileName);
  // Reads a template: the login (which becomes the engine's: the rows go into the template's data
  // source), the rule count and the options; with readRules also every rule of the engine's list.
  // A template keeps no password: one of the engine's own data source and user leaves the engine's
  // login as it is; for any other the wizard connects the template's side, asking for what its
  // login lacks, and hands the login that connected back (setLogin). The bytes read, 0 on failure
  // (the engine unchanged).
  int loadTemplate(const QString& fileName, bool readRules);

  // ---- The run (worker thread)
  // The worker's part: everything up to the transaction's end.
  void generateData();
  // The run's end, on the window's thread after generateData has returned (see above).
  void endRun();
  // "insert into T(c1, c2) \r\nvalues(?, ?)" over the columns that are neither auto number nor
  // excluded, numbering their rules' parameters; the empty text without rules.
  QString buildInsert(int& paramCount);
  bool bindParams(SQLHSTMT stmt, TQueryParam* params, int count);
  // What bindParams binds, without binding: each parameter's C and SQL type, size, digits and
  // buffer from its rule and column.
  bool describeParams(TQueryParam* params, int count);
  // Stores in each parameter the index of its rule.
  void mapParams(TQueryParam* params, int count);
  void runInterimQuery(const QString& sql);
  void setStop(bool on) { m_stop.store(on); }
  bool isStopped() const { return m_stop.load(); }

  // ---- Generators (the run's thread)
  // Fills the buffers of count parameters for one row.
  void AssignData(TQueryParam* params, int count);
  // A value of the row AssignData made last that goes apart from the block buffers: in the form
  // BindFor gave it, its bytes, number and length indicator owned here.
  struct TAloneValue {
    bool set = false;
    TBindForm form = TBindForm::Text;
    QByteArray bytes;
    qint64 integer = 0;
    double real = 0;
    SQLLEN length = 0;
  };
  // One per parameter, of the row AssignData made last; the row goes alone when one is set.
  const std::vector<TAloneValue>& aloneValues() const { return m_alone; }
  bool rowGoesAlone() const { return m_anyAlone; }
  bool isNull(int percentage);
  // Seeds the random source from a high-resolution clock and the system's entropy, and fills the
  // random buffer.
  void fillRandomBuffer();
  QByteArray randomString(int length, bool full);
  // A sequence that passes the 64-bit range throws (TOrvanException naming the column).
  QByteArray randomNumber(qint64 from, qint64 to, int index, bool decimals, bool sequential, qint64 increment);
  // count random bytes; a random (version 4) UUID as its 36 characters of text.
  QByteArray randomBytes(int count);
  QByteArray randomUuid();
  // A number text as the column of parameter index takes it (TNumberShape::Fit); a value that does
  // not fit throws (TOrvanException naming the column and the value), never a different number.
  QByteArray fitToColumn(const QByteArray& text, int index);
  // True when the rule gives NULL in every row (always NULL, a NULL share of 100): such a column is
  // bound without a type row of the driver.
  static bool LeavesNull(const TTDFieldInfo& rule);
  // Empty when the run can make the values the rule asks for; else the message naming the column:
  // a column of the other category takes only random values, and only of a type the generator
  // knows (OtherValues: UUIDs and bytes).
  static QString CannotFill(const TTDFieldInfo& rule);
  // from or to invalid stands for "no bound" (today - 18250 days, today + 730 days).
  void randomDate(SQL_TIMESTAMP_STRUCT& ts, const QDateTime& from, const QDateTime& to, bool includeTime);
  void nextDatePerDay(SQL_TIMESTAMP_STRUCT& ts, int index, int perDay, bool includeTime);
  QByteArray expandFormat(const QByteArray& format, int maxLength);
  QByteArray generateFormattedString(const QByteArray& format, int index, int size, bool unique, bool padded,
                                     bool full, bool numeric);
  // The rule whose parameter number is number (from 1) and its index in the rule list; none
  // (logged) when no rule has it.
  TTDFieldInfo* getParamField(int number, int* index = nullptr);

  // ---- State list
  // One entry per parameter, each set from its rule (a numeric column: start - increment; a
  // numeric character key: start - 1; any other: the start value).
  void initState(const TQueryParam* params, int count);
  QString stateEntry(int index) const;
  void setStateEntry(int index, const QString& text);

  // ---- What the engine holds
  void setRandomSource(std::unique_ptr<TRandomSource> source);
  TRandomSource& random() { return *m_random; }
  QByteArrayView randomBuffer() const { return QByteArrayView(m_randomBuffer, RandomBufferSize); }
  QList<TTDFieldInfo*>* rules() const { return m_rules; }
  TDGOptions* options() const { return m_options; }
  QString dsn() const { return m_dsn; }
  QString user() const { return m_user; }
  QString password() const { return m_password; }
  // The login the run's connections are opened with.
  void setLogin(const QString& dsn, const QString& user, const QString& password) {
    m_dsn = dsn;
    m_user = user;
    m_password = password;
  }
  QObject* window() const { return m_window; }
  void setWindow(QObject* window) { m_window = window; }
  // The table's columns as the last run's connection reported them.
  const QList<TDBFields*>* columns() const { return m_columns.get(); }

private:
  // What a parameter's rule says, converted once per run.
  struct TPlan {
    TTDFieldInfo* rule = nullptr;
    int maxChars = 0;            // character values: the column size, at most MaxCharParamChars
    qint64 from = 0, to = 10000, increment = 1;
    bool sequential = false;
    bool unique = false, padded = false;
    bool hasFrom = false, hasTo = false; // date bounds
    qint64 fromJd = 0, fromMs = 0, toJd = 0, toMs = 0;
    int perDay = 0;
    QByteArray format;
    TNumberShape shape;        // numeric columns
    bool boolText = false;     // a boolean column reported as character: "true" and "false"
    int otherValues = 0;       // other columns: a TOtherValues
    TBindTarget into;          // the column as BindFor reads it
    // A random value of a column whose server takes only some values (its declared type): one of
    // an ENUM's or SET's members; 'y' a YEAR's, 'b' bits of a BIT(n) (bits of them), 'j' JSON.
    QList<QByteArray> members;
    char checked = 0;
    int bits = 0;
  };
  // A state entry: a text, or the number of a sequence, or a started per-day date sequence.
  struct TState {
    QByteArray text;
    qint64 number = 0;
    bool numeric = false;
    bool dated = false;
    qint64 dayJd = 0, dayMs = 0;
    int counter = 0;
    bool pending = false;      // a numeric sequence before its first value, which is first
    qint64 first = 0;
  };

  void preparePlan(const TQueryParam* params, int count);
  // A value of a file or table source into parameter index: in its buffer, or apart.
  void setSourceValue(TQueryParam& p, int index, const TSourceValue& value);
  qint64 stateNumber(int index);
  void randomDateJd(SQL_TIMESTAMP_STRUCT& ts, qint64 fromJd, qint64 fromMs, qint64 toJd, qint64 toMs,
                    bool includeTime);
  // A random value of plan's column that its declared type takes (TPlan::members and checked), into p.
  void setCheckedValue(TQueryParam& p, const TPlan& plan);
  QByteArray formattedCharacter(TPlan& plan, const TQueryParam& p, int index);
  QByteArray formattedNumber(TPlan& plan, const TQueryParam& p, int index);
  void sendStatus(int wParam, qintptr lParam = 0, const QString& text = QString());
  void sendError(const QString& text);
  // Sends the rows done, and has the window's thread note that it has taken them.
  void sendProgress(qint64 rows);
  // Waits until the window has taken every count sent, Cancel is pressed or the window is gone.
  void waitForWindow();
  // The run's steps after connecting; returns whether an error ended them.
  bool insertRows();

  std::unique_ptr<TDirectDB> m_connection;
  QString m_dsn;
  QList<TTDFieldInfo*>* m_rules = nullptr;
  std::unique_ptr<QList<TDBFields*>> m_columns;
  TDataHolder* m_holders = nullptr; // the run's, while it runs
  bool m_ownsRules = false;
  bool m_ownsOptions = false;
  QObject* m_window = nullptr;
  QString m_password;
  char m_randomBuffer[RandomBufferSize] = {};
  QString m_user;
  std::vector<TState> m_state;
  std::atomic<bool> m_stop{false};
  TDGOptions* m_options = nullptr;
  std::unique_ptr<TRandomSource> m_random;
  std::vector<TPlan> m_plan;
  std::vector<TAloneValue> m_alone;
  bool m_anyAlone = false;
  qint64 m_rowNumber = 0; // rows made in this run (the record number of the row being made)
  bool m_planReady = false;
  bool m_inTransaction = false;
  // What the worker leaves for endRun: the run failed, it broke off (its transaction is rolled back
  // without a question), the driver's text of the row or statement that failed.
  bool m_failed = false;
  bool m_brokeOff = false;
  QString m_driverError;
  // The last count sent, and the last the window has taken (set on the window's thread).
  qint64 m_sent = 0;
  std::shared_ptr<std::atomic<qint64>> m_shown = std::make_shared<std::atomic<qint64>>(0);
};


// Bytes of the buffer bound for a parameter of this SQL type category: a character column its
// characters in UTF-8 (up to four bytes each, at most MaxCharParamChars) and the terminator; a
// numeric one precision, scale, sign, point and terminator, and at least 32; date and time a
// timestamp record (the largest of the date-time records); bit 6 ("false" and its terminator);
// any other 255.
SQLLEN ParamBufferBytes(int category, qint64 columnSize, qint64 digits);

// The next value of format after value, odometer style: "#" positions count 0 to 9, "$" A to Z
// (a to z when the value has a lower-case letter there), "@" 0 to 9 then A to Z; a carry moves
// left; other positions, and characters escaped with a backslash, stay. Wraps around silently.
QByteArray nextFormattedValue(const QByteArray& value, const QByteArray& format);
