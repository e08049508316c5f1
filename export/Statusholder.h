#pragma once
// TStatusHolder: what a long generation on the GUI thread shares with the form that started it,
// the Stop request and the label that shows how far it got. The form creates one per run, clears
// the stop flag, names its label and frees the holder after the run; the generator lets the
// message loop run now and then, so that Stop (which sets the flag) acts during the run.
//
// The label is any object with a "text" property (a QLabel of the form), or none; the holder does
// not own it and forgets it when it is destroyed.
#include <QObject>
#include <QPointer>
#include <QString>

class TStatusHolder {
public:
  TStatusHolder() = default;
  ~TStatusHolder() = default;
  TStatusHolder(const TStatusHolder&) = delete;
  TStatusHolder& operator=(const TStatusHolder&) = delete;

  bool IsStopped() const { return m_stopped; }
  void SetStopped(bool stopped) { m_stopped = stopped; }
  QObject* GetStatusLabel() const { return m_label.data(); }
  void SetStatusLabel(QObject* label) { m_label = label; }
  // Sets the label's text (nothing without a label).
  void ShowStatus(const QString& text) const;

private:
  bool m_stopped = false;
  QPointer<QObject> m_label;
};
