#include "ShortenToWidth.h"

#include <QTextBoundaryFinder>
#include <vector>

QString ShortenToWidth(const QString& text, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(text) <= width) return text;
  // Where each character as a reader sees it starts, and the text's end.
  std::vector<qsizetype> starts;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  for (qsizetype at = 0; at >= 0 && at < text.size(); at = finder.toNextBoundary()) starts.push_back(at);
  starts.push_back(text.size());
  const size_t characters = starts.size() - 1;
  if (characters <= 6) return text;
  const QString head = text.left(starts[3]) + "...";
  // The longest end that fits: the fewest characters left out after the head.
  size_t lo = 3, hi = characters;  // the end starts at character lo..hi (hi: no end at all)
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (metrics.horizontalAdvance(head + text.mid(starts[mid])) <= width)
      hi = mid;
    else
      lo = mid + 1;
  }
  return head + text.mid(starts[lo]);
}
