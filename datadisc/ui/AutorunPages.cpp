/*
 * Builds the property sheet that edits a disc's autorun settings and installs the runner that
 * shows it. The pages share one CAutorunModel by reference: OnSetActive fills a page's controls
 * from it and OnKillActive writes them back, so what one page changed is seen by the next one
 * shown. The runner gives the sheet a copy of the caller's model and moves it back only on IDOK,
 * so Cancel drops everything the pages wrote on the way.
 */
#include "AutorunPages.h"
#include "QtText.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "AutorunTextIds.h"
#include "HtmlHelp.h"
#include "ResStrings.h"

namespace {

CString S(const QString& s) { return s.toStdString(); }

// A maxLength of 0 sets no limit here and leaves Qt's own default in force.
QLineEdit* Field(int maxLength, QWidget* parent) {
  auto* f = new QLineEdit(parent);
  if (maxLength > 0) f->setMaxLength(maxLength);
  return f;
}

QLabel* Note(UINT id, QWidget* parent) {
  auto* label = new QLabel(Res(id), parent);
  label->setWordWrap(true);
  return label;
}

// An icon to show: the image at 32 × 32, an empty square when Qt cannot read it.
QIcon IconOf(const AutorunIcon& icon) {
  QImage image = QImage::fromData(icon.ico.data(), int(icon.ico.size()), "ICO");
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  // The aspect ratio is kept, so a 48 × 24 image becomes a 32 × 16 pixmap in place of the empty
  // square.
  if (!image.isNull()) pixmap = QPixmap::fromImage(image.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  return QIcon(pixmap);
}

}  // namespace

// The constructor fills the fields at once, so leaving the page writes back the model's own values
// even if nothing was typed.
AutoPlay::AutoPlay(CAutorunModel& model, QWidget* parent)
    : CPropertyPage(LoadResString(IDS_AR_PAGE_PROGRAM), parent), model_(model) {
  auto* form = new QFormLayout(this);
  form->addRow(Note(IDS_AR_PROGRAM_NOTE, this));
  program_ = Field(256, this);
  parameters_ = Field(256, this);
  form->addRow(Res(IDS_AR_PROGRAM), program_);
  form->addRow(Res(IDS_AR_PARAMETERS), parameters_);
  OnSetActive();
}

BOOL AutoPlay::OnSetActive() {
  program_->setText(Q(model_.program));
  parameters_->setText(Q(model_.parameters));
  return TRUE;
}

BOOL AutoPlay::OnKillActive() {
  model_.program = S(program_->text());
  model_.parameters = S(parameters_->text());
  return TRUE;
}

AutoPlayIcon::AutoPlayIcon(CAutorunModel& model, QWidget* parent)
    : CPropertyPage(LoadResString(IDS_AR_PAGE_ICON), parent), model_(model) {
  auto* form = new QFormLayout(this);
  file_ = Field(0, this);
  form->addRow(Res(IDS_AR_ICON_FILE), file_);
  icons_ = new QListWidget(this);
  icons_->setViewMode(QListView::IconMode);
  icons_->setIconSize(QSize(32, 32));
  icons_->setMovement(QListView::Static);
  icons_->setResizeMode(QListView::Adjust);
  form->addRow(new QLabel(Res(IDS_AR_ICONS), this));
  form->addRow(icons_);
  // editingFinished comes on Enter or when the field loses focus, not on each key, so a half-typed
  // path is not looked up. setText does not emit it either.
  connect(file_, &QLineEdit::editingFinished, this, [this] { ShowIcons(); });
  file_->setText(Q(model_.iconFile));
}

// Takes the field into the model and rebuilds the rows from the model's images, row number being
// icon index. When TakeIconValue refuses the text, the field keeps what was typed and the rows
// come from whatever images the model holds.
void AutoPlayIcon::ShowIcons() {
  icons_->clear();
  const QString text = file_->text().trimmed();
  // Saved before TakeIconValue can change it. In "a,b.ico" with its quotes the last comma is at 2
  // and the last quote at 8, so the comma belongs to the name and the old index returns. In
  // a.ico,2 the comma is at 5 and there is no quote (-1), so the index just taken stands.
  const int keptIndex = model_.iconIndex;
  if (text.isEmpty()) {
    model_.iconFile.clear();
    model_.iconImages.clear();
  } else if (TakeIconValue(S(text), model_)) {
    // A field without ",<index>" keeps the index read from the file's "icon=" line.
    if (text.lastIndexOf(',') <= text.lastIndexOf('"')) model_.iconIndex = keptIndex;
    file_->setText(Q(model_.iconFile));
  }
  for (size_t i = 0; i < model_.iconImages.size(); ++i)
    icons_->addItem(new QListWidgetItem(IconOf(model_.iconImages[i]), QString::number(i)));
  // An index outside the list selects no row, but stays in the model.
  if (model_.iconIndex >= 0 && model_.iconIndex < icons_->count()) icons_->setCurrentRow(model_.iconIndex);
}

BOOL AutoPlayIcon::OnSetActive() {
  file_->setText(Q(model_.iconFile));
  ShowIcons();
  return TRUE;
}

BOOL AutoPlayIcon::OnKillActive() {
  // The selected row is the index; the field is read again, as it may have been typed into.
  const int row = icons_->currentRow();
  // This clears the list and its selection, so the row had to be read first.
  ShowIcons();
  // A row the new file does not have falls back to 0: row 3 was selected, the file now typed has 2
  // icons, the index becomes 0. Without icons the index is left alone.
  if (icons_->count() > 0) model_.iconIndex = row >= 0 && row < icons_->count() ? row : 0;
  return TRUE;
}

// With openLastVerb the first showing that finds a verb opens the last one for editing; the
// constructor itself only lists them.
AutoPlayVerbs::AutoPlayVerbs(CAutorunModel& model, bool openLastVerb, QWidget* parent)
    : CPropertyPage(LoadResString(IDS_AR_PAGE_VERBS), parent), model_(model), openLast_(openLastVerb) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(Res(IDS_AR_VERBS), this));
  list_ = new QListWidget(this);
  layout->addWidget(list_);
  auto* form = new QFormLayout;
  form->setRowWrapPolicy(QFormLayout::WrapAllRows);
  command_ = Field(0, this);
  menuText_ = Field(0, this);
  form->addRow(Res(IDS_AR_COMMAND), command_);
  form->addRow(Res(IDS_AR_MENU_TEXT), menuText_);
  layout->addLayout(form);
  auto* buttons = new QHBoxLayout;
  auto* add = new QPushButton(Res(IDS_AR_ADD), this);
  auto* edit = new QPushButton(Res(IDS_AR_EDIT), this);
  auto* remove = new QPushButton(Res(IDS_AR_DELETE), this);
  add->setObjectName("verbAdd");
  edit->setObjectName("verbEdit");
  remove->setObjectName("verbDelete");
  buttons->addStretch();
  buttons->addWidget(add);
  buttons->addWidget(edit);
  buttons->addWidget(remove);
  layout->addLayout(buttons);
  connect(add, &QPushButton::clicked, this, [this] { Add(); });
  connect(edit, &QPushButton::clicked, this, [this] { Edit(); });
  connect(remove, &QPushButton::clicked, this, [this] { Delete(); });
  connect(list_, &QListWidget::itemDoubleClicked, this, [this] { Edit(); });
  FillList();
}

// Row n is verb n of the model. Edit and Delete index the vector by the row, so nothing may sort
// or filter this list.
void AutoPlayVerbs::FillList() {
  list_->clear();
  for (const AutorunVerb& v : model_.verbs)
    list_->addItem(Q("\\shell\\" + v.name + "=" + v.command + " (" + v.menuText + ")"));
}

// Does nothing unless both fields are filled, and then leaves them as they are. Otherwise the
// entry goes to MakeVerbNameUnique under editName_, which is "verb" for a new entry or the old
// name after Edit.
void AutoPlayVerbs::Add() {
  const CString command = S(command_->text()), menuText = S(menuText_->text());
  if (command.empty() || menuText.empty()) return;
  MakeVerbNameUnique(model_.verbs, AutorunVerb{editName_, command, menuText});
  FillList();
  editName_ = "verb";
  command_->clear();
  menuText_->clear();
}

// Moves the selected verb out of the model into the fields; it is in the list again only after
// Add, which the button or leaving the page calls.
void AutoPlayVerbs::Edit() {
  const int row = list_->currentRow();
  if (row < 0 || row >= int(model_.verbs.size())) return;
  // A copy, since the erase below would leave a reference to the wrong element or to none.
  const AutorunVerb v = model_.verbs[size_t(row)];
  model_.verbs.erase(model_.verbs.begin() + row);
  editName_ = v.name;
  command_->setText(Q(v.command));
  menuText_->setText(Q(v.menuText));
  FillList();
}

void AutoPlayVerbs::Delete() {
  const int row = list_->currentRow();
  if (row < 0 || row >= int(model_.verbs.size())) return;
  model_.verbs.erase(model_.verbs.begin() + row);
  FillList();
}

BOOL AutoPlayVerbs::OnSetActive() {
  FillList();
  if (openLast_ && !model_.verbs.empty()) {
    // Cleared so that coming back to the page does not open a verb again. While there are no verbs
    // the request stays pending.
    openLast_ = false;
    list_->setCurrentRow(list_->count() - 1);
    Edit();
  }
  return TRUE;
}

BOOL AutoPlayVerbs::OnKillActive() {
  Add();  // a verb typed into the fields is not lost
  return TRUE;
}

AutoPlayPreview::AutoPlayPreview(CAutorunModel& model, QWidget* parent)
    : CPropertyPage(LoadResString(IDS_AR_PAGE_PREVIEW), parent), model_(model) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Note(IDS_AR_PREVIEW_NOTE, this));
  text_ = new QPlainTextEdit(this);
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont mono("monospace");
  mono.setStyleHint(QFont::TypeWriter);
  text_->setFont(mono);
  layout->addWidget(text_);
}

// Rebuilds the text from the model at each showing, so it includes what the other pages stored
// when they were left.
BOOL AutoPlayPreview::OnSetActive() {
  model_.text = BuildText(model_);
  QString shown = Q(model_.text);
  // The widget parts its lines by '\n' alone, so the text that OnKillActive hands to the parser
  // has no '\r' either. setPlainText also leaves the document unmodified, which is what
  // OnKillActive tests.
  shown.remove('\r');
  text_->setPlainText(shown);
  return TRUE;
}

BOOL AutoPlayPreview::OnKillActive() {
  // Only text the user changed is read again: the model already holds what was shown.
  if (text_->document()->isModified()) ParseAutorunText(S(text_->toPlainText()), model_);
  return TRUE;
}

std::unique_ptr<TPropertySheet> MakeAutorunSheet(CAutorunModel& model, const AutorunSheetRequest& request,
                                                 QWidget* parent) {
  // The request counts pages from 1 and the sheet from 0: page 3 becomes index 2, the verbs. The
  // order of the AddPage calls below therefore fixes what each number means.
  auto sheet = std::make_unique<TPropertySheet>(IDS_AR_SHEET, parent, request.page - 1);
  sheet->setProperty(kHelpPageProperty, guide::kDataDisc);
  sheet->EnableHelp(FALSE);
  sheet->EnableApply(FALSE);
  sheet->AddPage(new AutoPlay(model));
  sheet->AddPage(new AutoPlayIcon(model));
  sheet->AddPage(new AutoPlayVerbs(model, request.openLastVerb));
  sheet->AddPage(new AutoPlayPreview(model));
  return sheet;
}

void RegisterAutorunSheet() {
  // A runner already installed is kept, whichever it is.
  if (GetAutorunSheetRunner()) return;
  SetAutorunSheetRunner([](CCDJobFSys&, CAutorunModel& model, const AutorunSheetRequest& request) {
    // Without parent, as the sheet is a window of its own.
    CAutorunModel edited = model;
    // The sheet is a temporary that is gone at the end of this statement, so no page still refers
    // to edited when it is moved from.
    const int result = MakeAutorunSheet(edited, request)->DoModal();
    if (result == IDOK) model = std::move(edited);
    return result;
  });
}
