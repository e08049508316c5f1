#pragma once
// The program's own login dialog as a form test meets it: while a TLoginBoxes lives, TfrmLogin is
// the login handler (as in the program), and every login box that opens is noted (caption, data
// source, user, database type shown once its types are loaded) and answered with Ok or Cancel.
// The handler and the watching end with it.
#include "core/Login.h"
#include "core/Todbc.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QList>
#include <QTimer>

class TLoginBoxes {
public:
  struct TSeen {
    QString caption, dsn, user, type;
  };

  // Each box is answered with Ok (after typing password, when given) or Cancel.
  explicit TLoginBoxes(bool ok, const QString& password = QString()) : m_saved(TDirectDB::LoginHandler) {
    TDirectDB::LoginHandler = &TfrmLogin::Execute;
    m_timer.setInterval(5);
    QObject::connect(&m_timer, &QTimer::timeout, [this, ok, password] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<TfrmLogin*>(w);
        if (!box || !box->isVisible())
          continue;
        auto* types = box->findChild<QComboBox*>(QStringLiteral("cmbPluginList"));
        if (types->count() == 0)
          continue; // not activated yet
        seen << TSeen{box->windowTitle(), box->findChild<QComboBox*>(QStringLiteral("cmbDSN"))->currentText(),
                      box->findChild<QLineEdit*>(QStringLiteral("txtUID"))->text(), types->currentText()};
        if (!password.isEmpty())
          box->findChild<QLineEdit*>(QStringLiteral("txtPWD"))->setText(password);
        box->findChild<QAbstractButton*>(QLatin1String(ok ? "btnOk" : "btnCancel"))->click();
        return;
      }
    });
    m_timer.start();
  }
  ~TLoginBoxes() { TDirectDB::LoginHandler = m_saved; }
  TLoginBoxes(const TLoginBoxes&) = delete;
  TLoginBoxes& operator=(const TLoginBoxes&) = delete;

  // The captions of the boxes seen, in order.
  QStringList captions() const {
    QStringList c;
    for (const TSeen& s : seen)
      c << s.caption;
    return c;
  }

  QList<TSeen> seen;

private:
  TDirectDB::TLoginHandler m_saved;
  QTimer m_timer;
};
