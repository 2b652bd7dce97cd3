// The scene's picture list.
#include "scene_pictures.h"

#include <utility>

void ScenePictureList::Choose(ScenePart part, std::string fileName) {
  ScenePicture& picture = (*this)[part];
  picture.fileName = std::move(fileName);
  picture.chosen = true;
}

std::string ScenePictureList::Names() const {
  std::string names;
  for (const ScenePicture& picture : pictures) names += (names.empty() ? "" : ", ") + picture.fileName;
  return names;
}
