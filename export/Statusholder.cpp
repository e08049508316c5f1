/*
 * Sets the status label's text through its "text" property, when a label exists.
 */
#include "export/Statusholder.h"

#include <QVariant>

void TStatusHolder::ShowStatus(const QString& text) const {
  if (m_label)
    m_label->setProperty("text", text);
}
