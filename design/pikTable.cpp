/*
 * Implements the table picker. It lists tables and views either from a live connection, optionally
 * filtered by owner, or from a given table collection. Each item keeps the owner and name apart,
 * and Add, Add All and double click send them to the target object through SendAddTable one at a
 * time. Without a target the dialog only picks, and PickTable reads the selection after it closes.
 * Execute fills the list from the connection only while the list is empty, so a picker kept
 * between uses keeps its list and owner choice, while ExecuteForCollection refills it on every
 * call.
 */
#include "design/pikTable.h"
#include "ui_pikTable.h"

#include "core/Glob.h"
#include "core/Tdbobjects.h"
#include "core/Todbc.h"
#include "core/TodbcRecords.h"
#include "design/TableRef.h"
#include "platform/Messages.h"

#include <QGuiApplication>
#include <QListWidget>
#include <QScreen>
#include <QSignalBlocker>

namespace {

// This is the first entry of the owner box, and index 0 means no owner filter.
const QString AllUsers = QStringLiteral("<All Users>");
// Each item keeps the table's owner and name apart; its text is for display.
constexpr int OwnerRole = Qt::UserRole;
constexpr int NameRole = Qt::UserRole + 1;

// The roles carry the parts, so sending a table never depends on the display text.
void AddItem(QListWidget* list, const QString& owner, const QString& name) {
  const TTableRef t{owner, name};
  auto* item = new QListWidgetItem(t.DisplayName(), list);
  item->setData(OwnerRole, owner);
  item->setData(NameRole, name);
}

} // namespace

TfrmPickTables::TfrmPickTables(QWidget* owner) : QDialog(owner), ui(new Ui::TfrmPickTables) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  connect(ui->cmbUsers, &QComboBox::activated, this, &TfrmPickTables::cmbUsersClick);
  connect(ui->btnAdd, &QPushButton::clicked, this, &TfrmPickTables::btnAddClick);
  connect(ui->btnAddAll, &QPushButton::clicked, this, &TfrmPickTables::btnAddAllClick);
  connect(ui->btnClose, &QPushButton::clicked, this, &TfrmPickTables::btnCloseClick);
  connect(ui->lstMain, &QListWidget::itemDoubleClicked, this, &TfrmPickTables::lstMainDblClick);
}

TfrmPickTables::~TfrmPickTables() { delete ui; }

int TfrmPickTables::Execute(TDirectDB* connection, QObject* target, bool showAddAll) {
  m_target = target;
  m_connection = connection;
  SetBusy(true);
  ui->cmbUsers->setVisible(true);
  ui->Label2->setVisible(true);
  if (connection && connection->IsConnected() && ui->lstMain->count() == 0) {
    // The combo's signals stay blocked while it is cleared and refilled.
    const QSignalBlocker block(ui->cmbUsers);
    ui->cmbUsers->clear();
    if (connection->UsesOwners()) {
      ui->cmbUsers->setEnabled(true);
      QStringList owners{AllUsers};
      connection->GetOwnerList(&owners);
      ui->cmbUsers->addItems(owners);
      // The owner last chosen for this data source elsewhere; blank or unknown: every owner.
      const QString stored = ReadSetting(QStringLiteral("U_") + connection->GetDSN(), QString()).trimmed();
      // indexOf gives -1 for an unknown owner, and the at > 0 test maps that case and a stored
      // "<All Users>" to 0. For example, with owners ["<All Users>", "A", "B"], "B" selects 2 and
      // "C" selects 0.
      const int at = stored.isEmpty() ? 0 : owners.indexOf(stored);
      ui->cmbUsers->setCurrentIndex(at > 0 ? at : 0);
    } else {
      ui->cmbUsers->setEnabled(false);
    }
    // An empty owner is passed when owners are not used or index 0 is chosen.
    ListTables(ui->cmbUsers->isEnabled() && ui->cmbUsers->currentIndex() > 0 ? ui->cmbUsers->currentText()
                                                                              : QString());
  }
  SetBusy(false);
  return showModally(showAddAll);
}

int TfrmPickTables::ExecuteForCollection(TDBTableCollection* collection, QObject* target, bool showAddAll) {
  m_target = target;
  // Cleared so that ListTables reads nothing from an earlier connection while collection entries
  // are shown.
  m_connection = nullptr;
  SetBusy(true);
  ui->lstMain->clear();
  ui->cmbUsers->setVisible(false);
  ui->Label2->setVisible(false);
  if (collection)
    for (int i = 0; i < collection->getCount(); ++i) {
      const TDBTableHolder* h = collection->getItem(i)->getHolder();
      if (h)
        AddItem(ui->lstMain, h->Owner, h->TableName);
    }
  SetBusy(false);
  return showModally(showAddAll);
}

int TfrmPickTables::showModally(bool showAddAll) {
  // Add is visible only with a target, and lstMainDblClick relies on this to choose between adding
  // and closing.
  ui->btnAdd->setVisible(!m_target.isNull());
  ui->btnAddAll->setVisible(showAddAll);
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  return exec();
}

// Without a target Add is hidden, so double click closes the dialog. After it closes, the selected
// current item is the choice; with none, an empty TTableRef is returned.
TTableRef TfrmPickTables::PickTable(TDirectDB* connection) {
  Execute(connection, nullptr, false);
  QListWidgetItem* item = ui->lstMain->currentItem();
  if (!item || !item->isSelected())
    return TTableRef();
  return TTableRef{item->data(OwnerRole).toString(), item->data(NameRole).toString()};
}

TTableRef TfrmPickTables::Pick(QWidget* owner, TDirectDB* connection) {
  // The picker lives on the stack, so each call builds a fresh dialog and fills its list again.
  TfrmPickTables picker(owner);
  return picker.PickTable(connection);
}

void TfrmPickTables::ListTables(const QString& owner) {
  QList<TDBTableHolder*> holders;
  if (m_connection)
    m_connection->GetTableHolderList(KindTableAndView, &holders, owner, QString());
  ui->lstMain->clear();
  for (const TDBTableHolder* h : holders)
    AddItem(ui->lstMain, h->Owner, h->TableName);
  // The holders are released once their owner and name have been copied into items.
  FreeRecords(&holders);
}

QStringList TfrmPickTables::tableNames() const {
  QStringList out;
  for (int i = 0; i < ui->lstMain->count(); ++i)
    out << ui->lstMain->item(i)->text();
  return out;
}

void TfrmPickTables::SendTable(int index) {
  // With no target or an index out of range, nothing is sent.
  if (!m_target || index < 0 || index >= ui->lstMain->count())
    return;
  const QListWidgetItem* item = ui->lstMain->item(index);
  SendAddTable(m_target, TTableRef{item->data(OwnerRole).toString(), item->data(NameRole).toString()});
}

void TfrmPickTables::cmbUsersClick() {
  SetBusy(true);
  ListTables(ui->cmbUsers->currentIndex() > 0 ? ui->cmbUsers->currentText() : QString());
  SetBusy(false);
}

void TfrmPickTables::btnAddClick() {
  QListWidgetItem* item = ui->lstMain->currentItem();
  // Only a current item that is also selected is sent.
  if (item && item->isSelected())
    SendTable(ui->lstMain->row(item));
}

void TfrmPickTables::btnAddAllClick() {
  // Each listed item is sent in list order, with one SendAddTable per item.
  for (int i = 0; i < ui->lstMain->count(); ++i)
    SendTable(i);
}

void TfrmPickTables::btnCloseClick() { accept(); }

void TfrmPickTables::lstMainDblClick() {
  if (!ui->btnAdd->isHidden())
    btnAddClick();
  else
    btnCloseClick();
}
