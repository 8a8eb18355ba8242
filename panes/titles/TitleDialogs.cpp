/*
 * Builds the windows from line edits in form layouts. Both title dialogs put the disc's fields on
 * top and the track lines in a scroll area below. The edit dialog keeps pointers to its fields so
 * that Titles() can read them back, while the entry view drops them, as nothing is read from it.
 * The choice among matches runs its own dialog and hands back an index.
 */
#include "TitleDialogs.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cstdio>

#include "HtmlHelp.h"
#include "ResStrings.h"
#include "TitleTextIds.h"

namespace {

QString Text(unsigned id) { return QString::fromStdString(LoadResString(id)); }

// Tracks count from 1 for the user: index 0 gives number 1. The string-table text is the format,
// so it must hold one integer placeholder such as %d.
QString TrackLabel(size_t index) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, LoadResString(IDS_TITLES_TRACK).c_str(), int(index + 1));
  return QString::fromUtf8(buffer);
}

// The line edit starts without a parent; it gets one, which then deletes it, once the form belongs
// to a widget.
QLineEdit* AddLine(QFormLayout* form, const QString& label, const std::string& text, bool readOnly) {
  auto* edit = new QLineEdit(QString::fromStdString(text));
  edit->setReadOnly(readOnly);
  edit->setMinimumWidth(320);
  form->addRow(label, edit);
  return edit;
}

// The track lines scroll once there are more than a few.
QScrollArea* TrackArea(QWidget* body) {
  auto* area = new QScrollArea;
  area->setWidget(body);
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  // A scroll area takes the keyboard focus by default; without this, Tab would stop on it between
  // the title and the first track.
  area->setFocusPolicy(Qt::NoFocus);
  // The rows must be in body by now, as its size hint sets the height: a hint of 100 gives a
  // minimum of 104, one of 400 is capped at 280.
  area->setMinimumHeight(std::min(body->sizeHint().height() + 4, 280));
  return area;
}

}  // namespace

EditTitlesDialog::EditTitlesDialog(const DiscTitles& titles, QWidget* parent) : QDialog(parent) {
  setProperty(kHelpPageProperty, guide::kAudioDisc);
  setWindowTitle(Text(IDS_TITLES_EDIT_CAPTION));
  auto* layout = new QVBoxLayout(this);
  auto* head = new QFormLayout;
  artist_ = AddLine(head, Text(IDS_TITLES_ARTIST), titles.artist, false);
  title_ = AddLine(head, Text(IDS_TITLES_TITLE), titles.title, false);
  layout->addLayout(head);
  auto* body = new QWidget;
  auto* form = new QFormLayout(body);
  // Kept in track order, so tracks_[0] is track 1 and Titles() gives the list back in the order it
  // came.
  for (size_t i = 0; i < titles.tracks.size(); ++i) tracks_.push_back(AddLine(form, TrackLabel(i), titles.tracks[i], false));
  layout->addWidget(TrackArea(body));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  artist_->setFocus();
}

DiscTitles EditTitlesDialog::Titles() const {
  DiscTitles out;
  out.artist = artist_->text().trimmed().toStdString();
  out.title = title_->text().trimmed().toStdString();
  // A blank line stays in the list as an empty string; dropping it would move later titles to the
  // wrong track.
  for (QLineEdit* edit : tracks_) out.tracks.push_back(edit->text().trimmed().toStdString());
  return out;
}

CddbEntryDialog::CddbEntryDialog(const CddbEntryView& entry, QWidget* parent) : QDialog(parent) {
  setProperty(kHelpPageProperty, guide::kAudioDisc);
  setWindowTitle(Text(IDS_TITLES_ENTRY_CAPTION));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  AddLine(form, Text(IDS_TITLES_ARTIST), entry.titles.artist, true);
  AddLine(form, Text(IDS_TITLES_TITLE), entry.titles.title, true);
  AddLine(form, Text(IDS_TITLES_CATEGORY), entry.category, true);
  AddLine(form, Text(IDS_TITLES_DISC_ID), entry.discId, true);
  layout->addLayout(form);
  auto* body = new QWidget;
  auto* tracks = new QFormLayout(body);
  for (size_t i = 0; i < entry.titles.tracks.size(); ++i) AddLine(tracks, TrackLabel(i), entry.titles.tracks[i], true);
  layout->addWidget(new QLabel(Text(IDS_TITLES_TRACKS)));
  layout->addWidget(TrackArea(body));
  if (!entry.extended.empty()) {
    layout->addWidget(new QLabel(Text(IDS_TITLES_EXTENDED)));
    auto* extended = new QPlainTextEdit(QString::fromStdString(entry.extended));
    extended->setReadOnly(true);
    extended->setMaximumHeight(90);
    layout->addWidget(extended);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
  // Close has the reject role, so pressing it emits rejected and not accepted.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

int ChooseCddbMatch(QWidget* parent, const std::vector<std::string>& descriptions) {
  // Nothing to choose opens no window; items.front() below also needs at least one entry.
  if (descriptions.empty()) return -1;
  QStringList items;
  for (const std::string& d : descriptions) items << QString::fromStdString(d);
  QInputDialog dialog(parent);
  dialog.setWindowTitle(Text(IDS_TITLES_MATCHES_CAPTION));
  dialog.setLabelText(Text(IDS_TITLES_CHOOSE_MATCH));
  dialog.setComboBoxItems(items);
  dialog.setOption(QInputDialog::UseListViewForComboBoxItems);
  dialog.setTextValue(items.front());
  if (dialog.exec() != QDialog::Accepted) return -1;
  return int(items.indexOf(dialog.textValue()));
}
