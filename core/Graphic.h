#pragma once

#include <string>

namespace vendrola {

// One picture of any kind the picture holder can hold. Each kind reads and
// writes its own file format.
class Graphic {
 public:
  virtual ~Graphic() = default;

  // Replaces the content by the file's; on failure the content is unchanged.
  virtual void LoadFromFile(const std::string& fileName) = 0;
  // Writes the content in the kind's own format.
  virtual void SaveToFile(const std::string& fileName) const = 0;

  virtual int Width() const = 0;
  virtual int Height() const = 0;
  bool Empty() const { return Width() == 0 || Height() == 0; }
};

}  // namespace vendrola
