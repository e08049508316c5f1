#pragma once
// TDiffWizard: what the schema and the data comparison wizards share. Both lay out their pages with
// the same names for the common controls (the template page's speed buttons and file box, the two
// connection groups, the run page's speed buttons and template box, the bottom buttons), which
// bindCommonControls finds by name once the layout is set up.
//
// It opens a side's connection through the login dialog (the comparer owns it from then on and the
// connection turns silent), shows a side connected or not with its owner list, groups the speed
// buttons, fills the file boxes from the file dialog, and runs a comparison from Finish: during the
// run only the Stop button acts (every other control is disabled), closing the wizard waits until
// the run has ended, and the report is offered to the browser afterwards. The comparer is the
// subclass's; the wizard only borrows it. GUI thread only.
#include "platform/Messages.h"
#include "platform/Prompts.h"

#include <QDialog>

#include <functional>
#include <initializer_list>

class QComboBox;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class TDirectDB;
class TGenericDifferentiator;

class TDiffWizard : public QDialog, public TMessageTarget {
  Q_OBJECT
public:
  bool isRunning() const { return m_running; }

  // The handlers of the common buttons, named as the layouts' buttons.
  void btnConnAClick();
  void btnConnBClick();
  void btnCancelClick();
  void btnExistingTemplateClick();
  void btnRunOnlyClick();

public slots:
  void reject() override;
  void done(int result) override;

protected:
  TDiffWizard(QWidget* owner, const QString& templateFilter, const QString& templateExtension);

  // Call once the layout is set up: finds the common controls, gives the connect buttons their
  // pictures and wires the buttons above. engine is the subclass's comparer.
  void bindCommonControls(TGenericDifferentiator* engine);

  // Shows the template page, with Existing down and the name in its box when a name is given (and
  // its Browse button too when browseShown), centred on the screen, and runs the wizard modally.
  int execOnTemplatePage(const QString& templateFileName, bool browseShown);
  // The template page's Next with Existing down: checks the name, reads it with load (name, reason)
  // and shows each side as the read left it. False, after a box, when the page must stay.
  bool readTemplate(const std::function<bool(const QString&, QString&)>& load);
  // The connection page's Next: both sides must be connected (else a box and false); their users
  // and nicknames go into the comparer.
  bool takeConnections();
  // Shows each side as the comparer holds it: connected, or not.
  void showSides();
  void showConnection(bool first, TDirectDB* db);
  void showNotConnected(bool first);
  // A data source for the screen: a connection string without its password.
  static QString displayName(TDirectDB* db);
  // The opening lines of the summary page: the two sources with their nicknames and users, up to
  // the heading of the items to compare.
  QStringList summaryHead() const;
  // The file chosen in the file dialog goes into the box (nothing on cancel); without a filter,
  // the wizard's templates.
  void browseInto(QLineEdit* edit, TFileDialogKind kind, const QString& filter = QString(),
                  const QString& extension = QString());
  // The run of Finish: asks before an existing report is replaced, then runs with Stop as the
  // only live control; afterwards offers the report to the browser (unless stopped), closes the
  // wizard when asked to, or shows why the run failed.
  void runComparison(const QString& reportFileName, const std::function<bool()>& run,
                     const std::function<QString()>& lastError);
  // Whether closing must wait, and what to do when it is asked for meanwhile; a subclass with
  // long work of its own beside a run adds it here.
  virtual bool mustWait() const { return m_running; }
  virtual void closeWhileBusy() {}
  // Closes the wizard if a close was asked for while it had to wait.
  void closeIfPending(int result);

  bool event(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

  // The common controls.
  QStackedWidget* pgMain = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnBack = nullptr;
  QPushButton* btnNext = nullptr;
  QPushButton* btnFinish = nullptr;
  QToolButton* btnNewTemplate = nullptr;
  QToolButton* btnExistingTemplate = nullptr;
  QLineEdit* txtTemplateFileName = nullptr;
  QPushButton* btnBrowseTemplate = nullptr;
  QToolButton* btnRunOnly = nullptr;
  QToolButton* btnRunAndSave = nullptr;
  QToolButton* btnSaveOnly = nullptr;
  QLineEdit* txtSaveTemplate = nullptr;
  QPushButton* btnBrowse2 = nullptr;
  QCheckBox* chkAutoClose = nullptr;
  QLabel* imgConnected = nullptr;
  QLabel* imgNotConnected = nullptr;

  bool m_running = false;
  bool m_closePending = false;

private:
  struct TSide {
    QLabel* status;
    QPushButton* button;
    QComboBox* users;
    QLineEdit* nickName;
  };
  TSide side(bool first) const;
  void connectSide(bool first);
  void setRunning(bool on);
  // Pressing one button of the group raises the others; a pressed one may be raised again.
  void groupSpeedButtons(std::initializer_list<QToolButton*> buttons, const std::function<void()>& after);

  TGenericDifferentiator* m_engine = nullptr;
  QString m_templateFilter;
  QString m_templateExtension;
  TSide m_sides[2] = {};
};
