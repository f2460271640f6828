/*
 * Builds the Bitmap page of a picture object's dialog on top of the Basic page that
 * TZLayoutObjectDialog provides. It fills the page from the TBitmapObject and turns the operator's
 * changes into a TBitmapEdits. Every control is filled before it is watched, so only operator
 * input counts as an edit. ApplyTo runs the base class's Basic edits first. It then applies the
 * bitmap edits, telling them whether that step turned a dynamic object static and passing the
 * static file's current text.
 */
#include "editor/t_z_bitmap_object_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>

#include "layout/t_bitmap_object.h"

TZBitmapObjectDialog::TZBitmapObjectDialog(TPropertiesContext& context, TBitmapObject& object,
                                           QWidget* parent)
    : TZLayoutObjectDialog(context, object, parent) {
  QGridLayout* grid = AddPage("Bitmap\\BitmapTab", "Bitmap");
  QWidget* page = grid->parentWidget();
  // Each row puts a caption in column 0 and an empty horizontal box in column 1, which the caller
  // fills with the row's controls.
  const auto row = [&](int at, const char* key, const char* builtIn) {
    grid->addWidget(new QLabel(ToQt(Text(key, builtIn)), page), at, 0);
    auto* box = new QHBoxLayout;
    grid->addLayout(box, at, 1);
    return box;
  };
  int at = 0;

  QHBoxLayout* box = row(at++, "Bitmap\\File", "Static File:");
  file_ = new QComboBox(page);
  file_->setEditable(true);
  file_->setInsertPolicy(QComboBox::NoInsert);
  SizeList(file_, 20, 20);
  // Only pictures in the context's Home folder are listed; the list stays editable, and NoInsert
  // keeps typed names out of the entries.
  for (const KString& name : PictureFiles(context.Home())) file_->addItem(ToQt(name));
  box->addWidget(file_);
  box->addStretch(1);

  box = row(at++, "Bitmap\\Format", "Dynamic File:");
  pattern_ = TextField(page, 20);
  box->addWidget(pattern_);
  box->addStretch(1);

  box = row(at++, "Bitmap\\Directory", "Dynamic Dir.:");
  // The 255-character limit matches the cut ChooseDirectory applies to a folder picked by
  // browsing.
  directory_ = TextField(page, 20, 255);
  box->addWidget(directory_);
  browse_ = new QPushButton(
      ToQt(context.Text(KString("\\Strings\\Dialog\\Browse"), KString("Browse..."))), page);
  box->addWidget(browse_);
  box->addStretch(1);

  box = row(at++, "Bitmap\\Speed", "Speed:");
  speed_ = NumberField(page, 5, -10000, 10000);
  box->addWidget(speed_);
  box->addStretch(1);

  black_ = new QCheckBox(ToQt(Text("Bitmap\\Background", "Draw black as transparent")), page);
  grid->addWidget(black_, at++, 1);
  grid->setRowStretch(at, 1);

  // Filling happens before Marks().Watch below, and setText or setChecked emit none of the
  // operator signals Watch listens to, so these values are not marked.
  file_->setEditText(ToQt(object.File()));
  pattern_->setText(ToQt(object.Pattern()));
  directory_->setText(ToQt(object.Directory()));
  speed_->setText(QString::number(object.Speed()));
  black_->setChecked(object.BlackTransparent());

  Marks().Watch(file_);
  for (QLineEdit* field : {pattern_, directory_, speed_}) Marks().Watch(field);
  Marks().Watch(black_);
  connect(browse_, &QPushButton::clicked, this, [this] { ChooseDirectory(); });
}

std::vector<KString> TZBitmapObjectDialog::PictureFiles(const KString& folder) {
  std::vector<KString> files;
  std::error_code error;
  std::vector<std::string> names;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(folder.ToUtf8()), error)) {
    std::error_code ignored;
    if (entry.is_regular_file(ignored)) names.push_back(entry.path().filename().string());
  }
  // Names are sorted once by byte value, so within each extension the matches come out in that
  // order.
  std::sort(names.begin(), names.end());
  for (const char* extension : {".tga", ".jpg", ".gif"}) {
    for (const std::string& name : names) {
      // The name must be longer than its four-character suffix, so a bare ".tga" is skipped;
      // "Logo.TGA" gives ".TGA", which lowercases to match ".tga".
      const std::string suffix = name.size() > 4 ? name.substr(name.size() - 4) : std::string();
      const bool matches = std::equal(
          suffix.begin(), suffix.end(), extension, extension + 4,
          [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
      if (suffix.size() == 4 && matches) files.emplace_back(std::string_view(name));
    }
  }
  return files;
}

void TZBitmapObjectDialog::ChooseDirectory() {
  KString folder = FromQt(directory_->text());
  // An empty field starts the folder choice at the Home folder.
  if (folder.IsEmpty()) folder = Context().Home();
  if (!Context().ChooseFolder(folder)) return;
  // The choice is cut to the field's 255-character limit, and it is marked by hand because setText
  // emits no textEdited.
  directory_->setText(ToQt(folder.Left(255)));
  Marks().Mark(directory_);
}

TBitmapEdits TZBitmapObjectDialog::BitmapEdits() const {
  TBitmapEdits edits;
  const TZChangeMarks& marks = Marks();
  // Only controls the operator changed set a member, so every other property is left unset in the
  // edits.
  if (marks.Changed(file_)) edits.file = FromQt(file_->currentText());
  if (marks.Changed(pattern_)) edits.pattern = FromQt(pattern_->text());
  if (marks.Changed(directory_)) edits.directory = FromQt(directory_->text());
  if (marks.Changed(speed_)) edits.speed = ParseNumber(FromQt(speed_->text()));
  if (marks.Changed(black_)) edits.blackTransparent = black_->isChecked();
  return edits;
}

void TZBitmapObjectDialog::ApplyTo(TLayoutObject& object) {
  // Read before the base ApplyTo, which may change the type, so the bitmap edits can tell that a
  // dynamic object has just become static.
  const bool wasDynamic = object.IsDynamic();
  TZLayoutObjectDialog::ApplyTo(object);
  auto* bitmap = dynamic_cast<TBitmapObject*>(&object);
  // A non-bitmap object receives only the Basic page's edits.
  if (bitmap == nullptr) return;
  BitmapEdits().ApplyTo(*bitmap, wasDynamic && !bitmap->IsDynamic(), FromQt(file_->currentText()));
}
