/*
 * Keeps a process-wide table of graphic kinds keyed by lower-case extension, and a holder that
 * owns one graphic. LoadGraphic picks the kind by searching the table from its end, makes a
 * graphic with the kind's factory and loads the file into it; OpenPicture and AsBitmap then pass
 * the result to SetGraphic, which calls OnChange. RawGraphic keeps a file's bytes and writes them
 * back through WriteFileSafely.
 */
#include "core/PictureHolder.h"

#include <algorithm>
#include <cstring>

#include "core/Error.h"
#include "core/FileNames.h"
#include "core/InputFile.h"
#include "core/JpegPicture.h"
#include "core/Messages.h"
#include "core/SafeSave.h"

namespace vendrola {
namespace {

// The kinds the program knows, in the order a later entry wins in.
std::vector<GraphicKind>& KindTable() {
  // Built on the first call only; jpeg and jpg share one factory.
  static std::vector<GraphicKind> table = [] {
    const auto raw = [] { return std::make_unique<RawGraphic>(); };
    const auto bitmap = [] { return std::make_unique<BitmapPicture>(); };
    const auto jpeg = [] { return std::make_unique<JpegPicture>(); };
    return std::vector<GraphicKind>{
        {"wmf", "Metafiles", raw},
        {"emf", "Enhanced Metafiles", raw},
        {"ico", "Icons", raw},
        {"bmp", "Bitmaps", bitmap},
        {"jpeg", "JPEG Image File", jpeg},
        {"jpg", "JPEG Image File", jpeg},
    };
  }();
  return table;
}

}  // namespace

GraphicKind::GraphicKind(std::string extension, std::string description,
                         std::function<std::unique_ptr<Graphic>()> make)
    : extension(std::move(extension)),
      description(std::move(description)),
      make(std::move(make)),
      format(this->make()->Format()) {}

void RawGraphic::LoadFromFile(const std::string& fileName) {
  bytes_ = ReadWholeFile(fileName);
}

void RawGraphic::SaveToFile(const std::string& fileName) const {
  WriteFileSafely(fileName, [this](FileWriter& out) { out.Write(bytes_.data(), bytes_.size()); });
}

void PictureHolder::RegisterGraphicKind(const std::string& extension,
                                        const std::string& description,
                                        std::function<std::unique_ptr<Graphic>()> make) {
  KindTable().emplace_back(AsciiLower(extension), description, std::move(make));
}

const std::vector<GraphicKind>& PictureHolder::GraphicKinds() {
  return KindTable();
}

const GraphicKind* PictureHolder::FindGraphicKind(const std::string& fileName) {
  std::string extension = ExtractFileExt(fileName);
  if (!extension.empty()) extension.erase(0, 1);
  const std::string key = AsciiLower(extension);
  const auto& table = KindTable();
  // Searching from the end lets a kind registered later for "bmp" take the place of the built-in
  // one.
  const auto kind = std::find_if(table.rbegin(), table.rend(),
                                 [&key](const GraphicKind& k) { return k.extension == key; });
  // The pointer lasts only until the next RegisterGraphicKind, which may reallocate the table.
  return kind == table.rend() ? nullptr : &*kind;
}

std::unique_ptr<Graphic> PictureHolder::LoadGraphic(const std::string& fileName) {
  const GraphicKind* kind = FindGraphicKind(fileName);
  if (kind == nullptr) {
    std::string extension = ExtractFileExt(fileName);
    if (!extension.empty()) extension.erase(0, 1);
    throw Error(FormatMessage(msg::kUnknownExtension, {ShownName(extension)}));
  }
  std::unique_ptr<Graphic> graphic = kind->make();
  graphic->LoadFromFile(fileName);
  return graphic;
}

void PictureHolder::OpenPicture(const std::string& fileName) {
  // LoadGraphic completes before SetGraphic, so a failure keeps the held graphic and calls no
  // OnChange.
  SetGraphic(LoadGraphic(fileName));
}

void PictureHolder::SavePicture(const std::string& fileName) const {
  if (graphic_) graphic_->SaveToFile(fileName);
}

BitmapPicture& PictureHolder::AsBitmap() {
  if (graphic_ && graphic_->Format() == PictureFormat::Bitmap) {
    // The cast relies on a Bitmap format meaning the graphic is a BitmapPicture.
    return static_cast<BitmapPicture&>(*graphic_);
  }
  SetGraphic(std::make_unique<BitmapPicture>());
  return static_cast<BitmapPicture&>(*graphic_);
}

void PictureHolder::SetGraphic(std::unique_ptr<Graphic> graphic) {
  graphic_ = std::move(graphic);
  Changed();
}

}  // namespace vendrola
