#pragma once
// The command history window of a query window: one entry of the window's history at a time
// (entry 1 is the newest run), copied to the clipboard or run again by the query window. Not
// modal; stays on top. The query window creates it the first time it is needed, owns it, and
// shows it again after Close has hidden it.
//
// The history list is the query window's own (newest first), borrowed and only read. The entry
// numbers are fixed when the window is filled; runs made meanwhile shift the live list, so until
// the window is filled again a number shows whatever entry now holds that place.
#include <QDialog>
#include <QPointer>
#include <QStringList>

namespace Ui {
class TfrmCmdHistory;
}

class TfrmCmdHistory : public QDialog {
  Q_OBJECT
public:
  explicit TfrmCmdHistory(QWidget* owner = nullptr);
  ~TfrmCmdHistory() override;

  // The form's controls, named as its layout names them.
  Ui::TfrmCmdHistory* ui;

  // The query window's history list (borrowed, read only), and the window that receives
  // WM_RUN_HISTORY_ENTRY (none at creation).
  const QStringList* history = nullptr;
  QPointer<QObject> targetWindow;

  // Keeps the list, numbers its entries "1" to n, shows entry 1 and shows the window.
  void ShowHistory(const QStringList* list);
  // The editor shows entry n (from 0) of the list as it is now.
  void ShowEntry(int n);

  void cmbCmdNumberClick(int index);
  void btnCloseClick();
  void btnRunAgainClick();
  void btnCopy2ClipboardClick();
};
