/*
 * Shows each prompt of the prompt seam with a Qt Widgets dialog that is built on the stack,
 * parented to the owner's top-level window through OwnerWindow, and run modally with exec. Its
 * outcome is mapped back to the request's result code, path, font or text. Beside the prompter,
 * the file decides whether a display is present, converts font choices to and from QFont, and
 * turns pipe-separated filter strings into Qt name filters.
 */
#include "platform/gui/GuiPrompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

bool HasRealDisplay() {
  // Only a QGuiApplication (or a QApplication) counts as running; with a plain core application,
  // or with none, the environment decides.
  const bool running = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
  const QString platform =
      running ? QGuiApplication::platformName() : qEnvironmentVariable("QT_QPA_PLATFORM").trimmed();
  if (platform.startsWith(QLatin1String("offscreen")) || platform.startsWith(QLatin1String("minimal")))
    return false;
  if (running || !platform.isEmpty())
    return true;
  return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

QWidget* TGuiPrompter::OwnerWindow(QObject* owner) {
  auto* w = qobject_cast<QWidget*>(owner);
  return w ? w->window() : nullptr;
}

int TGuiPrompter::MessageBox(const TBoxRequest& request) {
  QMessageBox box(OwnerWindow(request.Owner));
  switch (request.Kind) {
  case TBoxKind::Error:
    box.setIcon(QMessageBox::Critical);
    break;
  case TBoxKind::Information:
    box.setIcon(QMessageBox::Information);
    break;
  case TBoxKind::Confirmation:
    box.setIcon(QMessageBox::Question);
    break;
  case TBoxKind::Warning:
    box.setIcon(QMessageBox::Warning);
    break;
  case TBoxKind::Plain:
    box.setIcon(QMessageBox::NoIcon);
    break;
  }
  box.setWindowTitle(request.Caption);
  // Plain text format keeps tags in the message from being read as markup.
  box.setTextFormat(Qt::PlainText);
  box.setText(request.Text);

  struct TButton {
    const char* text;
    QMessageBox::ButtonRole role;
    int result;
  };
  QList<TButton> buttons;
  switch (request.Buttons) {
  case TBoxButtons::Ok:
    buttons = {{"OK", QMessageBox::AcceptRole, mrOk}};
    break;
  case TBoxButtons::OkCancel:
    buttons = {{"OK", QMessageBox::AcceptRole, mrOk}, {"Cancel", QMessageBox::RejectRole, mrCancel}};
    break;
  case TBoxButtons::YesNo:
    buttons = {{"&Yes", QMessageBox::YesRole, mrYes}, {"&No", QMessageBox::NoRole, mrNo}};
    break;
  case TBoxButtons::YesNoCancel:
    buttons = {{"&Yes", QMessageBox::YesRole, mrYes},
               {"&No", QMessageBox::NoRole, mrNo},
               {"Cancel", QMessageBox::RejectRole, mrCancel}};
    break;
  }
  // Added buttons carry no standard identity, so each is paired with its result code to read the
  // answer back.
  QList<QPair<QAbstractButton*, int>> made;
  for (const TButton& b : buttons) {
    QPushButton* pb = box.addButton(QString::fromLatin1(b.text), b.role);
    made.append({pb, b.result});
    // A default or escape code that matches no button sets no default or escape button.
    if (b.result == request.DefaultResult)
      box.setDefaultButton(pb);
    if (b.result == request.EscapeResult)
      box.setEscapeButton(pb);
  }
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  for (const auto& m : made)
    if (m.first == clicked)
      return m.second;
  // When no listed button was clicked, the escape result is returned.
  return request.EscapeResult;
}

QStringList TGuiPrompter::TranslateFilter(const QString& filter) {
  QStringList out;
  const QStringList parts = filter.split(u'|');
  // Parts go in description/pattern pairs, and a lone last part is dropped. For example,
  // "Data||Logs|*.log;" gives "Data (*)" and "Logs (*.log)".
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns;
    for (const QString& p : parts.at(i + 1).split(u';', Qt::SkipEmptyParts)) {
      const QString t = p.trimmed();
      if (!t.isEmpty())
        patterns << (t == QStringLiteral("*.*") ? QStringLiteral("*") : t);
    }
    if (patterns.isEmpty())
      patterns << QStringLiteral("*");
    out << parts.at(i).trimmed() + QStringLiteral(" (") + patterns.join(u' ') + u')';
  }
  return out;
}

QString TGuiPrompter::FileDialog(const TFileRequest& request) {
  QFileDialog dlg(OwnerWindow(request.Owner), request.Title);
  switch (request.Kind) {
  case TFileDialogKind::Open:
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::ExistingFile);
    break;
  case TFileDialogKind::Save:
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    if (!request.OverwritePrompt)
      dlg.setOption(QFileDialog::DontConfirmOverwrite);
    break;
  case TFileDialogKind::Folder:
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::Directory);
    dlg.setOption(QFileDialog::ShowDirsOnly);
    break;
  }
  if (request.Kind != TFileDialogKind::Folder) {
    const QStringList filters = TranslateFilter(request.Filter);
    if (!filters.isEmpty()) {
      dlg.setNameFilters(filters);
      // FilterIndex counts from 1 and is clamped: 0 selects the first filter, and 5 with two
      // filters selects the second.
      const int index = qBound(1, request.FilterIndex, int(filters.size())) - 1;
      dlg.selectNameFilter(filters.at(index));
    }
    if (!request.DefaultExt.isEmpty())
      dlg.setDefaultSuffix(request.DefaultExt);
  }
  if (!request.InitialDir.isEmpty())
    dlg.setDirectory(request.InitialDir);
  if (!request.FileName.isEmpty())
    dlg.selectFile(request.FileName);
  if (dlg.exec() != QDialog::Accepted)
    return QString();
  // An empty string stands for a cancelled dialog.
  return dlg.selectedFiles().value(0);
}

QFont FontOfChoice(const TFontChoice& choice) {
  QFont font(choice.Name);
  // A size of 0 or below keeps the family's default size.
  if (choice.Size > 0)
    font.setPointSize(choice.Size);
  font.setBold(choice.Bold);
  font.setItalic(choice.Italic);
  font.setUnderline(choice.Underline);
  font.setStrikeOut(choice.StrikeOut);
  return font;
}

TFontChoice ChoiceOfFont(const QFont& font) {
  TFontChoice choice;
  choice.Name = font.family();
  // pointSize() is -1 for a font sized in pixels, which FontOfChoice later ignores as not
  // positive.
  choice.Size = font.pointSize();
  choice.Bold = font.bold();
  choice.Italic = font.italic();
  choice.Underline = font.underline();
  choice.StrikeOut = font.strikeOut();
  return choice;
}

bool TGuiPrompter::FontDialog(TFontChoice& font, QObject* owner) {
  bool ok = false;
  const QFont chosen = QFontDialog::getFont(&ok, FontOfChoice(font), OwnerWindow(owner));
  if (!ok)
    return false;
  // The caller's choice changes only when the dialog is accepted.
  font = ChoiceOfFont(chosen);
  return true;
}

bool TGuiPrompter::PrintDialog(QObject* owner, void* printer) {
  if (!printer)
    return false;
  // printer must point to a QPrinter, into which the dialog writes the user's settings.
  QPrintDialog dlg(static_cast<QPrinter*>(printer), OwnerWindow(owner));
  return dlg.exec() == QDialog::Accepted;
}

bool TGuiPrompter::InputQuery(const QString& caption, const QString& prompt, QString& value) {
  bool ok = false;
  // The prompt belongs to whichever window is active. value seeds the field and is replaced only
  // on OK.
  const QString text = QInputDialog::getText(QApplication::activeWindow(), caption, prompt, QLineEdit::Normal, value, &ok);
  if (ok)
    value = text;
  return ok;
}

void TGuiPrompter::SetBusyCursor(bool on) {
  // Without a QApplication there is no widget cursor to change, so the call does nothing.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
    return;
  // The screen cursor is one setting, not a stack: switching on twice needs one switch off.
  if (on) {
    if (QApplication::overrideCursor())
      QApplication::changeOverrideCursor(Qt::WaitCursor);
    else
      QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    // Pops every override cursor, including any pushed outside this method.
    while (QApplication::overrideCursor())
      QApplication::restoreOverrideCursor();
  }
}
