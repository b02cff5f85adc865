#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/BitmapPicture.h"
#include "core/Graphic.h"

namespace vendrola {

// One entry of the table of graphic kinds, by file extension.
struct GraphicKind {
  GraphicKind(std::string extension, std::string description,
              std::function<std::unique_ptr<Graphic>()> make);

  std::string extension;  // lower case, without the dot
  std::string description;
  std::function<std::unique_ptr<Graphic>()> make;
  // What the kind's graphics say they are (Graphic::Format), asked of one
  // as the entry is made, so that the table never restates it.
  PictureFormat format;
};

// Icons and metafiles in their least form: the file's bytes, written back
// unchanged. The program never shows, codes or converts them.
class RawGraphic : public Graphic {
 public:
  void LoadFromFile(const std::string& fileName) override;
  void SaveToFile(const std::string& fileName) const override;
  int Width() const override { return 0; }
  int Height() const override { return 0; }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// The container of the one graphic behind a picture view. It owns its
// graphic and chooses the kind of a file by the file's extension.
class PictureHolder {
 public:
  PictureHolder() = default;
  explicit PictureHolder(std::unique_ptr<Graphic> graphic) : graphic_(std::move(graphic)) {}

  // Adds a kind to the table shared by all holders; later entries win.
  static void RegisterGraphicKind(const std::string& extension, const std::string& description,
                                  std::function<std::unique_ptr<Graphic>()> make);
  static const std::vector<GraphicKind>& GraphicKinds();
  // The entry for the file name's extension (case ignored, the latest entry
  // first), or nullptr when there is none.
  static const GraphicKind* FindGraphicKind(const std::string& fileName);

  // A new graphic of the kind the file's extension names, loaded from the
  // file; "Unknown picture file extension (.%s)" before the file is touched
  // when the table has no such kind.
  static std::unique_ptr<Graphic> LoadGraphic(const std::string& fileName);

  // Loads the file as the kind its extension names and holds it; the held
  // graphic stays when the extension is unknown or loading fails.
  void OpenPicture(const std::string& fileName);
  // The held graphic writes itself in its own format; nothing without one.
  void SavePicture(const std::string& fileName) const;
  // The held graphic as a bitmap picture; any other kind (or none) is
  // replaced by an empty bitmap picture first.
  BitmapPicture& AsBitmap();

  Graphic* GetGraphic() const { return graphic_.get(); }
  void SetGraphic(std::unique_ptr<Graphic> graphic);

  // Called whenever the held graphic is replaced.
  std::function<void()> OnChange;

 private:
  void Changed() {
    if (OnChange) OnChange();
  }
  std::unique_ptr<Graphic> graphic_;
};

}  // namespace vendrola
