#include "CFilterEdit.h"

#include <QString>

CFilterEdit::CFilterEdit(QWidget* parent) : QLineEdit(parent) {
  connect(this, &QLineEdit::textChanged, this, [this] { ApplyFilter(); });
}

void CFilterEdit::ApplyFilter() {
  if (busy_ || (!m_allowed && !m_forbidden)) return;
  const QList<uint> allowed = m_allowed ? QString::fromStdString(*m_allowed).toUcs4() : QList<uint>();
  const QList<uint> forbidden = m_forbidden ? QString::fromStdString(*m_forbidden).toUcs4() : QList<uint>();
  const QList<uint> chars = text().toUcs4();
  QList<uint> kept;
  qsizetype lastRemoval = -1;  // index in the filtered text where the last removal happened
  for (uint c : chars) {
    const bool drop = (m_allowed && !allowed.contains(c)) || (m_forbidden && forbidden.contains(c));
    if (drop) {
      lastRemoval = kept.size();
    } else {
      kept.push_back(c);
    }
  }
  if (lastRemoval < 0) return;
  busy_ = true;
  const QString filtered = QString::fromUcs4(reinterpret_cast<const char32_t*>(kept.constData()), kept.size());
  setText(filtered);
  // The caret goes where the last character was taken out (counted in UTF-16 units for the control).
  const QString before =
      QString::fromUcs4(reinterpret_cast<const char32_t*>(kept.constData()), lastRemoval);
  setCursorPosition(int(before.size()));
  busy_ = false;
}
