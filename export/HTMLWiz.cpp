/*
 * Runs the HTML export wizard: a stack of pages (opening, template, table properties, images,
 * target location, save template and summary) that ChangePage walks, checking each page's fields
 * before moving on. The form's fields are copied into m_template by FormToTemplate. Choosing an
 * existing template instead fills the form from the file through TemplateToForm and jumps straight
 * to the summary. Finish saves the template when asked, then publishes it with TXFerHTMLData.
 * While publishing, m_running blocks closing, and WM_JOB_STATUS messages put their text in the
 * second progress label.
 */
#include "export/HTMLWiz.h"
#include "ui_HTMLWiz.h"

#include "app/EditSQL.h"
#include "core/Glob.h"
#include "core/Todbc.h"
#include "platform/Files.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QScreen>

namespace {

// CheckSnippet compares this marker with upper-cased text, so "::data" also passes.
const QString MarkerText = QStringLiteral("::DATA");

// Of two or three speed buttons in one group that may be all up: the one clicked down raises the
// others.
void RaiseOthers(QAbstractButton* sender, std::initializer_list<QAbstractButton*> group) {
  // A click that raises the button, or a null sender, changes no other button; then every button
  // in the group may be up.
  if (!sender || !sender->isChecked())
    return;
  for (QAbstractButton* b : group)
    if (b != sender)
      b->setChecked(false);
}

// Only a non-blank name with no suffix needs one: "report" does, "report.het" does not.
bool NeedsExtension(const QString& name) { return !name.trimmed().isEmpty() && QFileInfo(name).suffix().isEmpty(); }

} // namespace

TfrmHTML::TfrmHTML(QWidget* owner) : QDialog(owner), ui(new Ui::TfrmHTML) {
  ui->setupUi(this);
  connect(ui->btnNext, &QPushButton::clicked, this, &TfrmHTML::btnNextClick);
  connect(ui->btnBack, &QPushButton::clicked, this, &TfrmHTML::btnBackClick);
  connect(ui->btnClose, &QPushButton::clicked, this, &TfrmHTML::btnCloseClick);
  connect(ui->btnFinish, &QPushButton::clicked, this, &TfrmHTML::btnFinishClick);
  for (QAbstractButton* b : {ui->btnNewTemplate, ui->btnExistingTemplate})
    connect(b, &QAbstractButton::clicked, this, [this, b] { btnExistingTemplateClick(b); });
  for (QAbstractButton* b : {ui->btnHeaderBrowse, ui->btnFooterBrowse})
    connect(b, &QAbstractButton::clicked, this, [this, b] { btnHeaderBrowseClick(b); });
  for (QAbstractButton* b : {ui->btnRunOnly, ui->btnRunAndSave, ui->btnSaveOnly})
    connect(b, &QAbstractButton::clicked, this, [this, b] { btnRunOnlyClick(b); });
  connect(ui->btnBrowseTemplateFile, &QPushButton::clicked, this, &TfrmHTML::btnBrowseTemplateFileClick);
  connect(ui->btnBrowseTargetLoc, &QPushButton::clicked, this, &TfrmHTML::btnBrowseTargetLocClick);
  connect(ui->btnSaveTmplateBrows, &QPushButton::clicked, this, &TfrmHTML::btnSaveTmplateBrowsClick);
  connect(ui->chkPages, &QCheckBox::toggled, this, &TfrmHTML::chkPagesClick);
  connect(ui->chkAltProp, &QCheckBox::toggled, this, &TfrmHTML::chkAltPropClick);
  connect(ui->btnViewSQL, &QPushButton::clicked, this, &TfrmHTML::btnViewSQLClick);

  dlgOpenTemplate.Kind = TFileDialogKind::Open;
  dlgOpenTemplate.DefaultExt = QStringLiteral("het");
  dlgOpenTemplate.Filter = QStringLiteral("HTML export template (*.het)|*.het");
  dlgOpenInclude.Kind = TFileDialogKind::Open;
  dlgOpenInclude.DefaultExt = QStringLiteral("inc");
  dlgOpenInclude.Filter = QStringLiteral("Include files (*.inc; *.htm; *.txt) |*.inc; *.htm; *.html; *.txt");
  // The template to save may be a new file: a save dialog (it confirms replacing one).
  dlgSaveTemplate.Kind = TFileDialogKind::Save;
  dlgSaveTemplate.DefaultExt = QStringLiteral("het");
  dlgSaveTemplate.Filter = QStringLiteral("HTML export template (*.het) |*.het");
  for (TFileRequest* r : {&dlgOpenTemplate, &dlgOpenInclude, &dlgSaveTemplate})
    r->Owner = this;

  // The template file field stays hidden until Existing template is chosen.
  ui->txtTemplateFileName->hide();
  ui->btnBrowseTemplateFile->hide();
  // A null sender only makes the save-template controls match the buttons' starting states.
  btnRunOnlyClick(nullptr);
  ui->lblProgress1->hide();
  ui->lblProgress2->hide();
  // The opening page allows only Next.
  EnableButtons(false, true, false);
  ShowPage(ui->tbOpening);
}

TfrmHTML::~TfrmHTML() { delete ui; }

void TfrmHTML::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Centred on the desktop.
  if (QScreen* s = screen()) {
    QRect r = frameGeometry();
    r.moveCenter(s->availableGeometry().center());
    move(r.topLeft());
  }
}

bool TfrmHTML::event(QEvent* event) {
  // Events that DispatchMessageEvent handles stop here; all others go to QDialog.
  if (DispatchMessageEvent(event))
    return true;
  return QDialog::event(event);
}

qintptr TfrmHTML::WndProc(TMessage& msg, bool& handled) {
  // Only WM_JOB_STATUS is handled; its text becomes the progress line.
  handled = msg.Msg == WM_JOB_STATUS;
  if (handled)
    ui->lblProgress2->setText(msg.Text);
  return 0;
}

void TfrmHTML::closeEvent(QCloseEvent* event) {
  // The dialog cannot be closed while publishing; reject below also ignores Escape during that
  // time.
  if (m_running) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void TfrmHTML::reject() {
  if (!m_running)
    QDialog::reject();
}

// ---- Execute and the pages ------------------------------------------------------------------------

void TfrmHTML::Execute(const QString& sql, TDirectDB* connection) {
  m_sql = sql;
  m_connection = connection;
  // Without a connection, the login fields keep the values they held before.
  if (connection) {
    m_userId = connection->GetUserID();
    m_password = connection->GetPassword();
    m_dsn = connection->GetDSN();
  }
  ShowPage(ui->tbOpening);
  ui->pgcTableProp->setCurrentWidget(ui->tbHeader);
  SetDefaults();
  // The path written after the last successful template save.
  ui->txtTemplateFileName->setText(ReadSetting(QStringLiteral("LastHET"), QString()));
  // Modal: returns only after the wizard closes.
  exec();
}

void TfrmHTML::SetDefaults() {
  const QString folder = QDir::currentPath();
  // Default include files in the current folder; CreateIncludeFiles writes them if they are
  // missing.
  ui->txtHeader->setText(folder + QStringLiteral("/DHeader.inc"));
  ui->txtFooter->setText(folder + QStringLiteral("/DFooter.inc"));
  ui->txtEvenCols->setText(QStringLiteral("<td> ::DATA </td>"));
  ui->txtOddCols->setText(QStringLiteral("<td> ::DATA </td>"));
  ui->txtEvenRows->setText(QStringLiteral("<tr BGCOLOR=\"#FFFFCC\"> ::DATA </tr>"));
  ui->txtOddRows->setText(QStringLiteral("<tr BGCOLOR=\"#FFFFFF\"> ::DATA </tr>"));
  ui->txtHeaderProp->setText(QStringLiteral("<th bgcolor=\"#000000\"><font color=\"#FFFFFF\"> ::DATA </font></th>"));
}

void TfrmHTML::ShowPage(QWidget* page) { ui->pgcMain->setCurrentWidget(page); }

void TfrmHTML::EnableButtons(bool back, bool next, bool finish) {
  ui->btnBack->setEnabled(back);
  ui->btnNext->setEnabled(next);
  ui->btnFinish->setEnabled(finish);
}

// Page links are offered only when the output is split into pages and image links are wanted.
bool TfrmHTML::ImagesWanted() const { return ui->chkPages->isChecked() && ui->chkLinkImages->isChecked(); }

void TfrmHTML::btnNextClick() { ChangePage(true); }

void TfrmHTML::btnBackClick() { ChangePage(false); }

bool TfrmHTML::CheckSnippet(QLineEdit* edit, const QString& message, QWidget* tab) {
  const QString text = edit->text();
  // A blank snippet passes, as does one that holds the marker in any letter case.
  if (text.trimmed().isEmpty() || text.toUpper().contains(MarkerText))
    return true;
  ShowError(message);
  ui->pgcTableProp->setCurrentWidget(tab);
  edit->setFocus();
  return false;
}

bool TfrmHTML::CheckFits(QLineEdit* edit, THTMLField field, QWidget* tab) {
  // fieldTooLong gives an empty text when the value fits, otherwise the message to show.
  const QString tooLong = THTMLFmt::fieldTooLong(field, edit->text());
  if (tooLong.isEmpty())
    return true;
  ShowError(tooLong);
  // A null tab is passed for fields that are not on the table-property pages.
  if (tab)
    ui->pgcTableProp->setCurrentWidget(tab);
  edit->setFocus();
  return false;
}

void TfrmHTML::ChangePage(bool forward) {
  QWidget* page = ui->pgcMain->currentWidget();
  // Going back always disables Finish and enables Next.
  if (!forward) {
    ui->btnFinish->setEnabled(false);
    ui->btnNext->setEnabled(true);
    if (page == ui->tbTemplate) {
      ShowPage(ui->tbOpening);
      ui->btnBack->setEnabled(false);
    } else if (page == ui->tbTableProp) {
      ShowPage(ui->tbTemplate);
    } else if (page == ui->tbImages) {
      ShowPage(ui->tbTableProp);
    } else if (page == ui->tbTargetLoc) {
      // Mirrors the forward step: the images page is skipped when no image links are wanted.
      ShowPage(ImagesWanted() ? ui->tbImages : ui->tbTableProp);
    } else if (page == ui->tbSaveTemplate) {
      ShowPage(ui->tbTargetLoc);
    } else if (page == ui->tbSummary) {
      // An existing template went from the opening page straight to the summary, so Back returns
      // there.
      if (ui->btnExistingTemplate->isChecked()) {
        ShowPage(ui->tbOpening);
        ui->btnBack->setEnabled(false);
      } else {
        ShowPage(ui->tbSaveTemplate);
      }
    }
    return;
  }

  if (page == ui->tbOpening) {
    if (!ui->btnNewTemplate->isChecked() && !ui->btnExistingTemplate->isChecked()) {
      ShowError(QStringLiteral("Please select either a new or existing template"));
      return;
    }
    if (ui->btnExistingTemplate->isChecked()) {
      const QString name = ui->txtTemplateFileName->text();
      if (name.isEmpty()) {
        ShowError(QStringLiteral("Please select an HTML export template file"));
        ui->txtTemplateFileName->setFocus();
        return;
      }
      if (!QFileInfo::exists(name)) {
        ShowError(QStringLiteral("HTML Export template file ") + name + QStringLiteral(" does not exist"));
        ui->txtTemplateFileName->setFocus();
        return;
      }
      // A template that cannot be read is said so; nothing of it is shown or run.
      THTMLFmt read;
      read.setTemplateFile(name);
      if (!read.readFromFile()) {
        ShowError(read.getLastError());
        ui->txtTemplateFileName->setFocus();
        return;
      }
      m_template = read;
      // The template's own query replaces the SQL of the query window.
      m_sql = m_template.getQuery();
      TemplateToForm();
      ShowSummary();
      ShowPage(ui->tbSummary);
      EnableButtons(true, false, true);
      return;
    }
    // A new template needs SQL to publish.
    if (m_sql.isEmpty()) {
      ShowError(QStringLiteral("The SQL query string is empty. You must select a query to run in order to publish"));
      return;
    }
    ShowPage(ui->tbTemplate);
    ui->btnBack->setEnabled(true);
  } else if (page == ui->tbTemplate) {
    if (!CheckFits(ui->txtHeader, THTMLField::HeaderFile) || !CheckFits(ui->txtFooter, THTMLField::FooterFile))
      return;
    if (ui->chkPages->isChecked()) {
      bool number = false;
      // Text that is not a number passes here, and FormToTemplate then uses 25; only numbers below
      // 1, such as "0" or "-3", are refused.
      const int rows = ui->txtRecPerPage->text().trimmed().toInt(&number);
      if (number && rows < 1) {
        ShowError(QStringLiteral("The number of records per page must be at least 1."));
        ui->txtRecPerPage->setFocus();
        return;
      }
    }
    // The include files are written when leaving the template page, before the table properties
    // are shown.
    CreateIncludeFiles();
    ShowPage(ui->tbTableProp);
    if (ui->txtTargetLoc->text().trimmed().isEmpty())
      ui->txtTargetLoc->setText(QDir::currentPath());
  } else if (page == ui->tbTableProp) {
    // The odd-row and odd-column fields are checked only when alternate properties are on.
    const bool alt = ui->chkAltProp->isChecked();
    if (!CheckSnippet(ui->txtHeaderProp, QStringLiteral("You must have a ::DATA variable in the Table Header."), ui->tbHeader) ||
        !CheckSnippet(ui->txtEvenRows, QStringLiteral("You must have a ::DATA variable in row property."), ui->tbRow) ||
        !CheckSnippet(ui->txtEvenCols, QStringLiteral("You must have a ::DATA variable in columns property."), ui->tbColumn) ||
        (alt && !CheckSnippet(ui->txtOddRows, QStringLiteral("You must have a ::DATA variable in row property."), ui->tbRow)) ||
        (alt && !CheckSnippet(ui->txtOddCols, QStringLiteral("You must have a ::DATA variable in columns property."), ui->tbColumn)))
      return;
    if (!CheckFits(ui->txtHeaderProp, THTMLField::HeaderCell, ui->tbHeader) ||
        !CheckFits(ui->txtEvenRows, THTMLField::EvenRow, ui->tbRow) ||
        !CheckFits(ui->txtEvenCols, THTMLField::EvenColumn, ui->tbColumn) ||
        (alt && !CheckFits(ui->txtOddRows, THTMLField::OddRow, ui->tbRow)) ||
        (alt && !CheckFits(ui->txtOddCols, THTMLField::OddColumn, ui->tbColumn)))
      return;
    ShowPage(ImagesWanted() ? ui->tbImages : ui->tbTargetLoc);
  } else if (page == ui->tbImages) {
    if (!CheckFits(ui->txtMoveFirst, THTMLField::FirstImage) || !CheckFits(ui->txtMovePrevious, THTMLField::PreviousImage) ||
        !CheckFits(ui->txtMoveNext, THTMLField::NextImage) || !CheckFits(ui->txtMoveLast, THTMLField::LastImage))
      return;
    ShowPage(ui->tbTargetLoc);
  } else if (page == ui->tbTargetLoc) {
    if (!CheckFits(ui->txtTargetLoc, THTMLField::TargetFolder) || !CheckFits(ui->txtFName, THTMLField::FilePrefix))
      return;
    const QString prefix = ui->txtFName->text();
    // ".." is refused anywhere in the prefix, so "a..b" is refused too.
    if (prefix.contains(u'/') || prefix.contains(u'\\') || prefix.contains(QLatin1String(".."))) {
      ShowError(QStringLiteral("File names may not hold a path separator or \"..\"."));
      ui->txtFName->setFocus();
      return;
    }
    ShowPage(ui->tbSaveTemplate);
  } else if (page == ui->tbSaveTemplate) {
    if (!ui->btnRunOnly->isChecked() && !ui->btnRunAndSave->isChecked() && !ui->btnSaveOnly->isChecked()) {
      ShowError(QStringLiteral("Please select an option before proceeding"));
      return;
    }
    // Run and save and Save only both need a file name.
    if (!ui->btnRunOnly->isChecked() && ui->txtSaveTemplate->text().trimmed().isEmpty()) {
      ShowError(QStringLiteral("Must provide a name for the template file."));
      ui->txtSaveTemplate->setFocus();
      return;
    }
    if (!ui->btnRunOnly->isChecked()) {
      // The login of the query window goes into a saved template: one it cannot hold whole would
      // connect elsewhere when the template runs.
      for (const auto& [field, value] : {std::pair{THTMLField::DataSource, m_dsn}, std::pair{THTMLField::UserId, m_userId},
                                         std::pair{THTMLField::Password, m_password}}) {
        const QString tooLong = THTMLFmt::fieldTooLong(field, value);
        if (!tooLong.isEmpty()) {
          ShowError(tooLong + QStringLiteral(" Choose Run only to publish without a template."));
          return;
        }
      }
    }
    // For example, "report" becomes "report.het".
    if (NeedsExtension(ui->txtSaveTemplate->text()))
      ui->txtSaveTemplate->setText(ui->txtSaveTemplate->text() + QStringLiteral(".het"));
    // m_template is built here so that the summary and Finish both work from the form's current
    // values.
    FormToTemplate();
    ShowSummary();
    ShowPage(ui->tbSummary);
    // Back stays enabled, so the summary can be left to change the options.
    ui->btnFinish->setEnabled(true);
    ui->btnNext->setEnabled(false);
  }
}

void TfrmHTML::CreateIncludeFiles() {
  struct TInclude {
    QLineEdit* edit;
    const char* nullText;
    QByteArray text;
  };
  // For each include file: a name with no file part logs and stops, which also skips the footer
  // when the header is blank. An existing file is left as it is. A missing one is written with the
  // default text, and if that write fails it is only logged.
  const TInclude includes[] = {{ui->txtHeader, "The header file name is null", DefaultHeaderText()},
                               {ui->txtFooter, "The footer file name is null", DefaultFooterText()}};
  for (const TInclude& inc : includes) {
    const QString name = inc.edit->text();
    if (ExtractNamePart(name).isEmpty()) {
      DebugLog(QLatin1String(inc.nullText));
      return;
    }
    if (QFileInfo::exists(name))
      continue;
    QString error;
    if (!WriteFileAtomic(name, inc.text, TFileAccess::Public, error))
      DebugLog(error);
  }
}

void TfrmHTML::FormToTemplate() {
  THTMLFmt& t = m_template;
  const bool alt = ui->chkAltProp->isChecked();
  t.setField(THTMLField::HeaderFile, ui->txtHeader->text());
  t.setField(THTMLField::FooterFile, ui->txtFooter->text());
  t.setField(THTMLField::HeaderCell, ui->txtHeaderProp->text());
  t.setField(THTMLField::EvenRow, ui->txtEvenRows->text());
  t.setField(THTMLField::EvenColumn, ui->txtEvenCols->text());
  // Without alternate properties, the odd fields take the even texts, so all rows and all columns
  // look the same.
  t.setField(THTMLField::OddRow, (alt ? ui->txtOddRows : ui->txtEvenRows)->text());
  t.setField(THTMLField::OddColumn, (alt ? ui->txtOddCols : ui->txtEvenCols)->text());
  t.setField(THTMLField::TargetFolder, ui->txtTargetLoc->text());
  t.setField(THTMLField::FilePrefix, ui->txtFName->text());
  const bool images = ImagesWanted(); // image links only where there are several pages
  // The image fields are cleared whenever image links are not wanted.
  t.setField(THTMLField::FirstImage, images ? ui->txtMoveFirst->text() : QString());
  t.setField(THTMLField::NextImage, images ? ui->txtMoveNext->text() : QString());
  t.setField(THTMLField::PreviousImage, images ? ui->txtMovePrevious->text() : QString());
  t.setField(THTMLField::LastImage, images ? ui->txtMoveLast->text() : QString());
  // The login of the query window goes into the template.
  t.setField(THTMLField::UserId, m_userId);
  t.setField(THTMLField::Password, m_password);
  t.setField(THTMLField::DataSource, m_dsn);
  bool number = false;
  const int rows = ui->txtRecPerPage->text().trimmed().toInt(&number);
  // -1 when the output is not split into pages; 25 when the page size is not a number.
  t.setRowsPerPage(ui->chkPages->isChecked() ? (number ? rows : 25) : -1);
}

void TfrmHTML::TemplateToForm() {
  const THTMLFmt& t = m_template;
  ui->txtHeader->setText(t.getField(THTMLField::HeaderFile));
  ui->txtFooter->setText(t.getField(THTMLField::FooterFile));
  ui->txtHeaderProp->setText(t.getField(THTMLField::HeaderCell));
  ui->txtEvenRows->setText(t.getField(THTMLField::EvenRow));
  ui->txtEvenCols->setText(t.getField(THTMLField::EvenColumn));
  ui->txtOddRows->setText(t.getField(THTMLField::OddRow));
  ui->txtOddCols->setText(t.getField(THTMLField::OddColumn));
  ui->txtTargetLoc->setText(t.getField(THTMLField::TargetFolder));
  ui->txtFName->setText(t.getField(THTMLField::FilePrefix));
  ui->txtMoveFirst->setText(t.getField(THTMLField::FirstImage));
  ui->txtMoveNext->setText(t.getField(THTMLField::NextImage));
  ui->txtMovePrevious->setText(t.getField(THTMLField::PreviousImage));
  ui->txtMoveLast->setText(t.getField(THTMLField::LastImage));
  ui->txtRecPerPage->setText(QString::number(t.getRowsPerPage()));
}

void TfrmHTML::ShowSummary() {
  QStringList lines;
  lines << QStringLiteral("--------------  Summary Information   -------------");
  lines << (ui->txtHeader->text().trimmed().isEmpty() ? QStringLiteral("Auto-generated HTML header will be used.")
                                                      : QStringLiteral("Header file: ") + ui->txtHeader->text());
  lines << (ui->txtFooter->text().trimmed().isEmpty() ? QStringLiteral("Auto-generated HTML footer will be used.")
                                                      : QStringLiteral("Footer file: ") + ui->txtFooter->text());
  lines << (ui->chkPages->isChecked()
                ? QStringLiteral("Will display ") + ui->txtRecPerPage->text() + QStringLiteral(" records per page.")
                : QStringLiteral("All the data will be exported to only one page."));
  if (ui->chkAltProp->isChecked())
    lines << QStringLiteral("Odd and even rows/columns will have different properties");
  lines << QStringLiteral("Target location: ") + ui->txtTargetLoc->text();
  if (!ui->txtFName->text().trimmed().isEmpty())
    lines << QStringLiteral("HTML file prefix: ") + ui->txtFName->text();
  ui->txtSummary->setPlainText(lines.join(u'\n'));
}

// ---- Finish ---------------------------------------------------------------------------------------

void TfrmHTML::btnFinishClick() {
  // Guards against a second publish starting while one is already running.
  if (m_running)
    return;
  // Set before saving, so a saved template holds the SQL.
  m_template.setQuery(m_sql);
  const bool existing = ui->btnExistingTemplate->isChecked();
  // An existing template is not saved again, and Run only saves nothing.
  if (!existing && !ui->btnRunOnly->isChecked()) {
    const QString name = ui->txtSaveTemplate->text();
    m_template.setTemplateFile(name);
    if (!m_template.writeToFile()) {
      // Nothing is run on settings that could not be kept; the wizard stays open.
      ShowError(m_template.getLastError());
      return;
    }
    // Execute shows this path the next time the wizard opens.
    WriteSetting(QStringLiteral("LastHET"), name);
    // Save only closes the wizard without publishing.
    if (ui->btnSaveOnly->isChecked()) {
      accept();
      return;
    }
  }

  SetBusy(true);
  m_running = true;
  // Remembered so the buttons can be restored once the run ends.
  const bool back = ui->btnBack->isEnabled();
  EnableButtons(false, false, false);
  ui->btnClose->setEnabled(false);
  ui->StatusBar1->clearMessage();
  ui->lblProgress2->clear();
  ui->lblProgress1->setText(QStringLiteral("Exporting data. Please wait..."));
  ui->lblProgress1->show();
  ui->lblProgress2->show();
  // The query window's connection serves a template of its data source and user (as far as the
  // template's fields hold them: a long connection string is kept cut); any other template
  // connects by itself.
  THTMLFmt window;
  window.setField(THTMLField::DataSource, m_dsn);
  window.setField(THTMLField::UserId, m_userId);
  TDirectDB* connection = m_template.getField(THTMLField::DataSource) == window.getField(THTMLField::DataSource) &&
                                  m_template.getField(THTMLField::UserId) == window.getField(THTMLField::UserId)
                              ? m_connection
                              : nullptr;
  TXFerHTMLData writer(this);
  const bool ok = writer.publish(m_template, connection);
  m_running = false;
  ui->btnClose->setEnabled(true);
  // After a run, Next stays off and Finish is enabled, so the run can be tried again.
  EnableButtons(back, false, true);
  if (ok) {
    ShowInfo(QStringLiteral("The query result is successfully published"));
    SetBusy(false);
    accept();
    return;
  }
  SetBusy(false);
  ui->lblProgress1->hide();
  ui->lblProgress2->hide();
  // A run that failed leaves the wizard open on its summary with the reason shown, also after its
  // template was saved: it may be mended and run again.
  ui->StatusBar1->showMessage(writer.getLastError());
}

// ---- Other handlers ---------------------------------------------------------------------------------

void TfrmHTML::btnCloseClick() { reject(); }

void TfrmHTML::btnExistingTemplateClick(QAbstractButton* sender) {
  RaiseOthers(sender, {ui->btnNewTemplate, ui->btnExistingTemplate});
  const bool existing = ui->btnExistingTemplate->isChecked();
  ui->txtTemplateFileName->setVisible(existing);
  ui->btnBrowseTemplateFile->setVisible(existing);
}

void TfrmHTML::btnBrowseTemplateFileClick() {
  const QString name = PromptFile(dlgOpenTemplate);
  if (!name.isEmpty())
    ui->txtTemplateFileName->setText(name);
}

void TfrmHTML::btnHeaderBrowseClick(QAbstractButton* sender) {
  const QString name = PromptFile(dlgOpenInclude);
  if (name.isEmpty())
    return;
  (sender && sender->property("tag").toInt() == 1 ? ui->txtHeader : ui->txtFooter)->setText(name);
}

void TfrmHTML::btnBrowseTargetLocClick() {
  const QString folder = BrowseForFolder(this, QStringLiteral("Select the target location for the HTML files."));
  if (!folder.isEmpty())
    ui->txtTargetLoc->setText(folder);
}

void TfrmHTML::btnRunOnlyClick(QAbstractButton* sender) {
  RaiseOthers(sender, {ui->btnRunOnly, ui->btnRunAndSave, ui->btnSaveOnly});
  // The template name controls are shown unless Run only is down.
  const bool named = !ui->btnRunOnly->isChecked();
  ui->txtSaveTemplate->setVisible(named);
  ui->lblTemplate->setVisible(named);
  ui->btnSaveTmplateBrows->setVisible(named);
}

void TfrmHTML::btnSaveTmplateBrowsClick() {
  const QString name = PromptFile(dlgSaveTemplate);
  if (!name.isEmpty())
    ui->txtSaveTemplate->setText(name);
}

void TfrmHTML::chkPagesClick() {
  const bool on = ui->chkPages->isChecked();
  // The page-size and image-link controls are active only while the output is split into pages.
  ui->Label4->setEnabled(on);
  ui->txtRecPerPage->setEnabled(on);
  ui->chkLinkImages->setEnabled(on);
}

void TfrmHTML::chkAltPropClick() {
  const bool on = ui->chkAltProp->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{ui->lblOddRows, ui->txtOddRows, ui->lblOddCols, ui->txtOddCols})
    w->setEnabled(on);
  // Without alternate properties the even fields apply to all rows and columns, and the labels say
  // so.
  ui->lblEvenRows->setText(on ? QStringLiteral("Properties for EVEN numbered rows") : QStringLiteral("Properties for ALL rows"));
  ui->lblEvenCols->setText(on ? QStringLiteral("Properties for EVEN numbered columns")
                              : QStringLiteral("Properties for ALL columns"));
}

void TfrmHTML::btnViewSQLClick() {
  TfrmSQL box(this);
  // The text returned by EditSQL replaces the SQL that is published.
  m_sql = box.EditSQL(m_sql);
}
