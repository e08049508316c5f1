#include "core/TemplateSide.h"

#include <QStringList>

namespace {

// While a side with a database type is asked for (GUI thread only): the login handler the program
// registered, and the type, which goes to the dialog as the options it starts from.
TDirectDB::TLoginHandler g_registered = nullptr;
QString g_alias;

bool askShowingType(const QStringList& sources, QString& dsn, QString& user, QString& password,
                    TConnOptions& options) {
  options.pluginAlias = g_alias;
  return g_registered(sources, dsn, user, password, options);
}

// Puts askShowingType in front of the registered handler for its lifetime.
class TTypeShown {
public:
  explicit TTypeShown(const QString& alias)
      : m_saved(TDirectDB::LoginHandler), m_savedRegistered(g_registered), m_savedAlias(g_alias) {
    if (!m_saved || alias.isEmpty())
      return;
    if (m_saved != &askShowingType) // already in front (a side asked for while another is)
      g_registered = m_saved;
    g_alias = alias;
    TDirectDB::LoginHandler = &askShowingType;
  }
  ~TTypeShown() {
    TDirectDB::LoginHandler = m_saved;
    g_registered = m_savedRegistered;
    g_alias = m_savedAlias;
  }
  TTypeShown(const TTypeShown&) = delete;
  TTypeShown& operator=(const TTypeShown&) = delete;

private:
  TDirectDB::TLoginHandler m_saved;
  TDirectDB::TLoginHandler m_savedRegistered;
  QString m_savedAlias;
};

} // namespace

std::unique_ptr<TDirectDB> ConnectTemplateSide(QObject* owner, const TSideLogin& login, const QString& purpose,
                                               bool unattended) {
  if (unattended)
    return std::make_unique<TDirectDB>(owner, login.user, login.password, login.dsn, true, TDirectDB::TNoLoginDialog{});
  TTypeShown shown(login.alias);
  return std::make_unique<TDirectDB>(owner, login.user, login.password, login.dsn, true,
                                     TDirectDB::TAskWhenLacking{purpose});
}

QString SideAlias(const TDirectDB& db, const TSideLogin& login) {
  const QString chosen = db.GetConnOptions().pluginAlias;
  return chosen.isEmpty() ? login.alias : chosen;
}

QString SideFailureText(const TDirectDB& db, bool withDiagnostics) {
  QString text = QStringLiteral("Connection to ") + RemovePasswordAttributes(db.GetDSN()) + QStringLiteral(" failed.");
  if (!withDiagnostics)
    return text;
  QStringList diagnostics;
  for (const TDBErrorRecord& r : db.GetErrorList())
    diagnostics << (r.sqlState.isEmpty() ? r.message : r.sqlState + QStringLiteral(": ") + r.message);
  const QString said = RemovePasswordAttributes(diagnostics.join(QStringLiteral("; ")).simplified());
  return said.isEmpty() ? text : text + u' ' + said;
}
