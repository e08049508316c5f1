#include "export/ExpToScript.h"
#include "ui_ExpToScript.h"

#include "app/Confedit.h"
#include "core/Glob.h"
#include "export/Statusholder.h"
#include "platform/Files.h"

#include <Qsci/qsciscintilla.h>

#include <QCloseEvent>
#include <QDir>
#include <QTemporaryFile>
#include <QFileInfo>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// The script goes into the editor as it is made: its first pages at once, so that the user sees
// the run begin, the rest in one piece when the run ends, after the run has let go of what it read.
// An editor grows its buffers by copying them, which for a script of many megabytes costs more
// than making the script; one piece of known size is placed at once. A long statement is kept as
// the generator made it, not copied, and each kept statement is let go of once it is placed. A
// statement written in parts (a long value's literal a block at a time) is not held at all: from
// the first one on, the script goes into a temporary file of its own (0600, removed when the run
// ends), which is read into the editor a block at a time. While the script is written the editor
// keeps no undo history and sends no change notifications for it. A script longer than
// PlainTextBytes is shown without colours: the editor would keep a byte of colour for each of its
// bytes.
class TEditorLines : public TScriptText {
public:
  // What the editor shows while the run goes on.
  static constexpr qsizetype PreviewBytes = 256 * 1024;
  // A statement at least this long is kept as it was made.
  static constexpr qsizetype LongLineBytes = 1024 * 1024;
  // The longest script shown in colour.
  static constexpr qint64 PlainTextBytes = 16 * 1024 * 1024;
  // The bytes a temporary file is read and written in.
  static constexpr qsizetype BlockBytes = 1024 * 1024;
  // The room left after the script: Save reads the editor's bytes where they lie
  // (SCI_GETCHARACTERPOINTER), for which the editor wants room for two bytes more, else it
  // copies them into a larger buffer.
  static constexpr qint64 Spare = 2;

  explicit TEditorLines(QsciScintilla* editor) : m_editor(editor) {
    // A new run is shown in colour again.
    if (m_editor->SendScintilla(QsciScintillaBase::SCI_GETDOCUMENTOPTIONS) & QsciScintillaBase::SC_DOCUMENTOPTION_STYLES_NONE)
      SetDocument(QsciScintillaBase::SC_DOCUMENTOPTION_DEFAULT);
    m_editor->SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0UL);
  }
  ~TEditorLines() override {
    Finish();
    m_editor->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    m_editor->SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 1UL);
  }
  void Add(QByteArrayView line) override {
    TScriptText::Add(line);
    if (m_spool && m_text.size() >= BlockBytes)
      Spool(Take());
  }
  void AddTaken(QByteArray& line) override {
    if (line.size() < LongLineBytes) {
      Add(line);
      return;
    }
    if (m_spool) {
      Spool(Take());
      Spool(line);
      line = QByteArray();
      m_text.append("\r\n");
      return;
    }
    // In order: what is held, the statement, its line break (held with what follows).
    if (!m_text.isEmpty())
      m_kept.push_back(Take());
    m_kept.push_back(std::move(line));
    line = QByteArray();
    m_text.append("\r\n");
  }
  void BeginParts() override {
    if (!StartSpool()) {
      TScriptText::BeginParts();
      return;
    }
    Spool(Take());
    m_spoolPartsFrom = m_spool->pos();
  }
  void WritePart(QByteArrayView part) override {
    if (m_spool)
      Spool(part);
    else
      TScriptText::WritePart(part);
  }
  void CancelParts() override {
    if (!m_spool) {
      TScriptText::CancelParts();
      return;
    }
    if (!m_spoolFailed && !(m_spool->flush() && m_spool->resize(m_spoolPartsFrom) && m_spool->seek(m_spoolPartsFrom)))
      SpoolFailed();
  }
  void Flush() override {
    if (!m_spool && m_shown < PreviewBytes && m_kept.empty() && !m_text.isEmpty())
      Append(Take());
  }
  // Places what the editor does not show yet, letting go of each kept piece once it is placed.
  void Finish() {
    qint64 rest = m_text.size();
    for (const QByteArray& piece : m_kept)
      rest += piece.size();
    qint64 spooled = 0;
    if (m_spool) {
      if (!m_spoolFailed && !m_spool->flush())
        SpoolFailed();
      spooled = m_spoolFailed ? 0 : m_spool->size();
      if (m_spoolFailed) {
        // What was written is not known whole: the script says that it is not.
        m_text = QByteArrayLiteral("-- The script could not be held whole: ") + m_spoolError.toUtf8() + "\r\n";
        rest = m_text.size();
      }
    }
    if (rest + spooled == 0)
      return;
    const long length = m_editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    if (length + rest + spooled > PlainTextBytes) {
      // The text shown so far goes into a document that keeps no colours.
      const auto* shown = reinterpret_cast<const char*>(m_editor->SendScintilla(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
      const QByteArray held(shown, length);
      SetDocument(QsciScintillaBase::SC_DOCUMENTOPTION_STYLES_NONE);
      m_editor->SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0UL);
      m_shown = 0;
      Place(held, rest + spooled);
    }
    m_editor->SendScintilla(QsciScintillaBase::SCI_ALLOCATE, static_cast<unsigned long>(length + rest + spooled + Spare));
    if (spooled > 0 && m_spool->seek(0)) {
      QByteArray block;
      for (qint64 done = 0; done < spooled;) {
        block.resize(qsizetype(std::min<qint64>(BlockBytes, spooled - done)));
        const qint64 got = m_spool->read(block.data(), block.size());
        if (got <= 0)
          break;
        block.resize(qsizetype(got));
        Append(block);
        done += got;
      }
    }
    m_spool.reset();
    for (QByteArray& piece : m_kept) {
      Append(piece);
      piece = QByteArray();
    }
    m_kept.clear();
    Append(Take());
  }

private:
  void Append(const QByteArray& block) {
    const long mask = m_editor->SendScintilla(QsciScintillaBase::SCI_GETMODEVENTMASK);
    m_editor->SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK, 0UL);
    m_editor->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, static_cast<unsigned long>(block.size()),
                            block.constData());
    m_editor->SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK, static_cast<unsigned long>(mask));
    m_shown += block.size();
  }
  // held into the new document with room for more bytes after it.
  void Place(const QByteArray& held, qint64 more) {
    m_editor->SendScintilla(QsciScintillaBase::SCI_ALLOCATE, static_cast<unsigned long>(held.size() + more + Spare));
    if (!held.isEmpty())
      Append(held);
  }
  // The editor shows a new empty document of options.
  void SetDocument(long options) {
    const long doc = m_editor->SendScintilla(QsciScintillaBase::SCI_CREATEDOCUMENT, 0UL, options);
    if (doc == 0)
      return;
    m_editor->SendScintilla(QsciScintillaBase::SCI_SETDOCPOINTER, 0UL, doc);
    m_editor->SendScintilla(QsciScintillaBase::SCI_RELEASEDOCUMENT, 0UL, doc);
  }
  // From here on the script goes into the temporary file, first what is held; false when there is
  // none (the script is then held as before).
  bool StartSpool() {
    if (m_spool)
      return true;
    if (m_noSpool)
      return false;
    auto spool = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/korvel-script-XXXXXX"));
    if (!spool->open()) {
      m_noSpool = true;
      return false;
    }
    m_spool = std::move(spool);
    for (QByteArray& piece : m_kept) {
      Spool(piece);
      piece = QByteArray();
    }
    m_kept.clear();
    return true;
  }
  void Spool(QByteArrayView bytes) {
    if (!m_spoolFailed && !bytes.isEmpty() && m_spool->write(bytes.data(), bytes.size()) != bytes.size())
      SpoolFailed();
  }
  void SpoolFailed() {
    m_spoolFailed = true;
    m_spoolError = m_spool->errorString();
  }

  QsciScintilla* m_editor;
  qsizetype m_shown = 0;
  // What the run made after the text held before it, in order: held text and kept statements.
  std::vector<QByteArray> m_kept;
  std::unique_ptr<QTemporaryFile> m_spool;
  bool m_noSpool = false;
  bool m_spoolFailed = false;
  QString m_spoolError;
  qint64 m_spoolPartsFrom = 0; // where the statement written in parts begins
};

} // namespace

TfrmExportToScriptDlg::TfrmExportToScriptDlg(QWidget* owner) : QDialog(owner), ui(new Ui::TfrmExportToScriptDlg) {
  ui->setupUi(this);
  dlgSave.Kind = TFileDialogKind::Save;
  dlgSave.Filter = QStringLiteral("SQL File|*.sql|All Files|*.*");
  dlgSave.DefaultExt = QStringLiteral("sql");
  dlgSave.Owner = this;
  dlgOpenTemplate.Kind = TFileDialogKind::Open;
  dlgOpenTemplate.Filter = QStringLiteral("All Files|*.*");
  dlgOpenTemplate.Owner = this;

  connect(ui->btnBack, &QPushButton::clicked, this, &TfrmExportToScriptDlg::btnBackClick);
  connect(ui->btnNext, &QPushButton::clicked, this, &TfrmExportToScriptDlg::btnNextClick);
  connect(ui->btnFinish, &QPushButton::clicked, this, &TfrmExportToScriptDlg::btnFinishClick);
  connect(ui->btnCancel, &QPushButton::clicked, this, &TfrmExportToScriptDlg::btnCancelClick);
  // The two speed buttons form a group in which at most one is down (none down counts as New).
  connect(ui->btnNewTemplate, &QToolButton::clicked, this, [this](bool down) {
    if (down)
      ui->btnExistingTemplate->setChecked(false);
    btnExistingTemplateClick();
  });
  connect(ui->btnExistingTemplate, &QToolButton::clicked, this, [this](bool down) {
    if (down)
      ui->btnNewTemplate->setChecked(false);
    btnExistingTemplateClick();
  });
  connect(ui->btnBrowseTemplate, &QPushButton::clicked, this, &TfrmExportToScriptDlg::btnBrowseTemplateClick);
  connect(ui->chkSaveTemplate, &QCheckBox::clicked, this, &TfrmExportToScriptDlg::chkSaveTemplateClick);
  connect(ui->btnStop, &QPushButton::clicked, this, &TfrmExportToScriptDlg::btnStopClick);
  connect(ui->btnSave, &QPushButton::clicked, this, &TfrmExportToScriptDlg::btnSaveClick);
  connect(ui->chkSaveOutputToFile, &QCheckBox::clicked, this, &TfrmExportToScriptDlg::chkSaveOutputToFileClick);
  connect(ui->btnOutputFileBrowse, &QPushButton::clicked, this, &TfrmExportToScriptDlg::btnOutputFileBrowseClick);
  FormCreate();
}

TfrmExportToScriptDlg::~TfrmExportToScriptDlg() { delete ui; }

void TfrmExportToScriptDlg::FormCreate() {
  ConfigureSQLEditor(ui->txtResults);
  ui->pgcWizard->setCurrentWidget(ui->tbPickTemplate);
  ui->btnFinish->setEnabled(false);
  ui->btnBack->setEnabled(false);
  ui->btnSave->setEnabled(false);
  ui->btnStop->setEnabled(false);
  ui->txtTemplateFileName2->setEnabled(false);
  ui->lblTemplateFileName2->setEnabled(false);
  UpdateOutputControls();
}

void TfrmExportToScriptDlg::doModal(TDirectDB* connection, const QString& query, const QString& tableName) {
  db = connection;
  settings.SetQuery(query);
  settings.SetTableName(tableName);
  exec();
}

// ---- Pages -----------------------------------------------------------------------------------------

void TfrmExportToScriptDlg::btnNextClick() { MovePage(true); }

void TfrmExportToScriptDlg::btnBackClick() { MovePage(false); }

void TfrmExportToScriptDlg::MovePage(bool forward) {
  if (IsRunning())
    return;
  QWidget* page = ui->pgcWizard->currentWidget();
  if (forward && page == ui->tbPickTemplate) {
    if (ui->btnExistingTemplate->isChecked() && !LoadTemplate()) {
      ShowMessage(QStringLiteral("Unable to load template from ") + ui->txtTemplateFileName->text());
      return;
    }
    ShowOptions();
    ui->pgcWizard->setCurrentWidget(ui->tbOptions);
    ui->btnBack->setEnabled(true);
  } else if (forward && page == ui->tbOptions) {
    if (ui->txtTableName->text().trimmed().isEmpty()) {
      ShowInfo(QStringLiteral("Please provide the target table name"));
      ui->txtTableName->setFocus();
      return;
    }
    StoreOptions();
    SaveTemplate();
    ui->pgcWizard->setCurrentWidget(ui->tbResults);
    ui->btnFinish->setEnabled(true);
    ui->btnNext->setEnabled(false);
  } else if (!forward && page == ui->tbOptions) {
    ui->pgcWizard->setCurrentWidget(ui->tbPickTemplate);
    ui->btnBack->setEnabled(false);
  } else if (!forward && page == ui->tbResults) {
    ui->pgcWizard->setCurrentWidget(ui->tbOptions);
    ui->btnFinish->setEnabled(false);
    ui->btnNext->setEnabled(true);
  }
}

bool TfrmExportToScriptDlg::LoadTemplate() {
  const QString fileName = ui->txtTemplateFileName->text().trimmed();
  if (!fileName.isEmpty() && QFileInfo::exists(fileName))
    return ReadScriptTemplate(settings, fileName);
  ShowMessage(QStringLiteral("Template file name not found. Please select a different file name or create a new template"));
  return false;
}

void TfrmExportToScriptDlg::ShowOptions() {
  QRadioButton* const modes[] = {ui->rdbNLReplaceCRLF, ui->rdbNLAsIs, ui->rdbNLIgnore, ui->rdbNLComment};
  const qint32 mode = settings.GetNewLineMode();
  modes[mode >= NLReplaceCRLF && mode <= NLComment ? mode : NLReplaceCRLF]->setChecked(true);
  ui->chkQueryTerminator->setChecked(settings.GetTerminator());
  ui->txtTableName->setText(settings.GetTableName());
  ui->chkGenCreateTable->setChecked(settings.GetCreateTable());
}

void TfrmExportToScriptDlg::StoreOptions() {
  const QRadioButton* const modes[] = {ui->rdbNLReplaceCRLF, ui->rdbNLAsIs, ui->rdbNLIgnore, ui->rdbNLComment};
  qint32 mode = NLReplaceCRLF;
  for (qint32 i = 0; i < 4; ++i)
    if (modes[i]->isChecked()) {
      mode = i;
      break;
    }
  settings.SetNewLineMode(mode);
  settings.SetTableName(ui->txtTableName->text());
  settings.SetTerminator(ui->chkQueryTerminator->isChecked());
  settings.SetCreateTable(ui->chkGenCreateTable->isChecked());
}

void TfrmExportToScriptDlg::SaveTemplate() {
  if (!ui->chkSaveTemplate->isChecked())
    return;
  const QString fileName = ui->txtTemplateFileName2->text().trimmed();
  if (fileName.isEmpty()) {
    ShowMessage(QStringLiteral("No file name specified for template file. Template will not be saved"));
    return;
  }
  WriteScriptTemplate(settings, fileName);
}

void TfrmExportToScriptDlg::btnExistingTemplateClick() {
  const bool existing = ui->btnExistingTemplate->isChecked();
  ui->txtTemplateFileName->setVisible(existing);
  ui->btnBrowseTemplate->setVisible(existing);
}

void TfrmExportToScriptDlg::btnBrowseTemplateClick() {
  dlgOpenTemplate.FileName = ui->txtTemplateFileName->text().trimmed();
  const QString fileName = PromptFile(dlgOpenTemplate);
  if (!fileName.isEmpty())
    ui->txtTemplateFileName->setText(fileName);
}

void TfrmExportToScriptDlg::chkSaveTemplateClick() {
  const bool on = ui->chkSaveTemplate->isChecked();
  ui->txtTemplateFileName2->setEnabled(on);
  ui->lblTemplateFileName2->setEnabled(on);
}

// ---- The run ---------------------------------------------------------------------------------------

void TfrmExportToScriptDlg::btnFinishClick() {
  if (IsRunning())
    return;
  stopCopies = false;
  ui->btnStop->setText(QStringLiteral("&Stop"));
  ui->txtResults->clear();
  ui->btnStop->setEnabled(true);
  // Nothing but Stop acts while the script is made.
  ui->btnFinish->setEnabled(false);
  ui->btnBack->setEnabled(false);
  ui->btnCancel->setEnabled(false);
  ui->btnSave->setEnabled(false);

  TStatusHolder holder;
  holder.SetStatusLabel(ui->lblStatus);
  holder.SetStopped(false);
  statusHolder = &holder;
  {
    TEditorLines lines(ui->txtResults);
    GenerateInsertScript(settings, db, lines, &holder);
  }
  statusHolder = nullptr;

  ui->btnSave->setEnabled(true);
  ui->btnFinish->setEnabled(false);
  ui->btnBack->setEnabled(true);
  ui->btnCancel->setEnabled(true);
  ui->btnStop->setText(QStringLiteral("Copy"));
  stopCopies = true;
}

void TfrmExportToScriptDlg::btnStopClick() {
  if (!stopCopies) {
    if (statusHolder)
      statusHolder->SetStopped(true);
    return;
  }
  ui->txtResults->selectAll(true);
  ui->txtResults->copy();
}

void TfrmExportToScriptDlg::btnSaveClick() {
  const QString fileName = PromptFile(dlgSave);
  if (fileName.isEmpty())
    return;
  // The editor's own bytes, as the script was made: no copy of them as text, which would take
  // three times their size and change bytes that are not UTF-8.
  const auto* bytes = reinterpret_cast<const char*>(ui->txtResults->SendScintilla(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
  const long length = ui->txtResults->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
  QString error;
  if (!WriteFileAtomic(fileName, QByteArray::fromRawData(bytes, length), TFileAccess::Private, error))
    ShowError(QStringLiteral("The file ") + fileName + QStringLiteral(" could not be written: ") + error);
}

void TfrmExportToScriptDlg::btnCancelClick() { reject(); }

void TfrmExportToScriptDlg::reject() {
  if (IsRunning())
    return;
  QDialog::reject();
}

void TfrmExportToScriptDlg::closeEvent(QCloseEvent* event) {
  if (IsRunning()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

// ---- The output file controls (kept hidden) ---------------------------------------------------------

void TfrmExportToScriptDlg::chkSaveOutputToFileClick() { UpdateOutputControls(); }

void TfrmExportToScriptDlg::UpdateOutputControls() {
  const bool toFile = ui->chkSaveOutputToFile->isChecked();
  ui->txtResults->setVisible(!toFile);
  ui->lblOutputFileName->setVisible(toFile);
  ui->txtOutputFileName->setVisible(toFile);
  ui->btnOutputFileBrowse->setVisible(toFile);
}

void TfrmExportToScriptDlg::btnOutputFileBrowseClick() {
  TFileRequest request = dlgSave;
  request.FileName = ui->txtOutputFileName->text();
  const QString fileName = PromptFile(request);
  if (!fileName.isEmpty())
    ui->txtOutputFileName->setText(fileName);
}
