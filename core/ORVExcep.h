#pragma once
// The system's exceptions: Exception (a message text, the base of every exception the system
// throws on purpose) and TOrvanException, which adds an integer code.
#include <QByteArray>
#include <QString>
#include <exception>

class Exception : public std::exception {
public:
  explicit Exception(const QString& message) : Message(message), m_what(message.toUtf8()) {}
  ~Exception() override = default;
  const char* what() const noexcept override { return m_what.constData(); }

  QString Message;

private:
  QByteArray m_what; // the message as UTF-8, kept for what()
};

class TOrvanException : public Exception {
public:
  TOrvanException(int code, const QString& message) : Exception(message), Code(code) {}

  int Code = 0;
};
