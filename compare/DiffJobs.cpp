#include "compare/DiffJobs.h"

#include "compare/DBDiffEngine.h"
#include "compare/DataDiffEngine.h"
#include "core/Glob.h"
#include "core/Todbc.h"
#include "platform/Prompts.h"
#include "platform/ShownText.h"

#include <QFileInfo>

namespace {

// One line: line breaks become blanks, controls escaped.
QString oneLine(const QString& text) {
  return ShownText(QString(text).replace(u'\r', u' ').replace(u'\n', u' ').simplified(), TLineBreaks::Escaped);
}

// Keeps every box of a job out of standard error and out of the way: its text goes to the debug
// log and the box takes its escape answer, as nobody is there to choose another.
class TJobPrompter : public TPrompter {
public:
  TJobPrompter() : m_previous(SetPrompter(this)) {}
  ~TJobPrompter() override { SetPrompter(m_previous); }
  TJobPrompter(const TJobPrompter&) = delete;
  TJobPrompter& operator=(const TJobPrompter&) = delete;

  int MessageBox(const TBoxRequest& request) override {
    DebugLog(QStringLiteral("Unattended comparison, box not shown: ") + request.Text);
    return request.EscapeResult;
  }
  QString FileDialog(const TFileRequest&) override { return QString(); }
  bool FontDialog(TFontChoice&, QObject*) override { return false; }
  bool PrintDialog(QObject*, void*) override { return false; }
  bool InputQuery(const QString&, const QString&, QString&) override { return false; }

private:
  TPrompter* m_previous;
};

// The checks every job makes before its engine reads the template.
bool templateExists(const QString& what, const QString& fileName, QStringList& failures) {
  if (fileName.trimmed().isEmpty()) {
    failures << QStringLiteral("no %1 template was given").arg(what);
    return false;
  }
  if (!QFileInfo(fileName).isFile()) {
    failures << QStringLiteral("the %1 template %2 does not exist").arg(what, fileName);
    return false;
  }
  return true;
}

// Loads the template into the engine: true when both sides are connected.
template <class Engine>
bool loadJobTemplate(Engine& engine, const QString& what, const QString& fileName, QStringList& failures) {
  engine.setUnattended(true);
  QString reason;
  if (engine.loadTemplate(fileName, reason))
    return true;
  failures << QStringLiteral("the %1 template %2 cannot be used: %3")
                  .arg(what, fileName, oneLine(RemovePasswordAttributes(reason)));
  return false;
}

// The line of a run that wrote no report: why, as the engine says it.
template <class Engine> QString reportNotWritten(const QString& what, const Engine& engine) {
  const QString why = engine.lastError().isEmpty() ? CannotOverwriteText : engine.lastError();
  return QStringLiteral("the %1 report %2 was not written: %3").arg(what, engine.getReportFileName(), oneLine(why));
}

} // namespace

QStringList RunSchemaDiffJob(const QString& templateFileName) {
  const QString what = QStringLiteral("schema comparison");
  QStringList failures;
  if (!templateExists(what, templateFileName, failures))
    return failures;
  TJobPrompter prompter;
  TDifferentiator engine;
  if (!loadJobTemplate(engine, what, templateFileName, failures))
    return failures;
  // The options the wizard would show: those of the template, else every one.
  engine.buildOptionList();
  if (engine.getReportFileName().trimmed().isEmpty()) {
    failures << QStringLiteral("the %1 template %2 names no report file").arg(what, templateFileName);
    return failures;
  }
  if (!engine.run(nullptr))
    failures << reportNotWritten(what, engine);
  return failures;
}

QStringList RunDataDiffJob(const QString& templateFileName) {
  const QString what = QStringLiteral("data comparison");
  QStringList failures;
  if (!templateExists(what, templateFileName, failures))
    return failures;
  TJobPrompter prompter;
  TDataDifferentiator engine;
  if (!loadJobTemplate(engine, what, templateFileName, failures))
    return failures;
  if (!engine.run(nullptr)) {
    failures << reportNotWritten(what, engine);
    return failures;
  }
  // A run that wrote its report may still have had a table fail (the report says which): the
  // engine counts them and keeps why the last one failed.
  if (engine.failedTableCount() > 0)
    failures << QStringLiteral("the %1 of the template %2 failed for %3 table(s): %4")
                    .arg(what, templateFileName)
                    .arg(engine.failedTableCount())
                    .arg(oneLine(engine.lastError()));
  return failures;
}
