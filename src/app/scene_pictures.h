// The scene's pictures: for each of its three textures, what it is drawn as, the command-line option
// that names another file for it, the file it is loaded from and whether the user chose that file.
// Plain data, no GL: the command line fills it, the scene loads from it, messages name its files.
#pragma once

#include <array>
#include <string>

// What a picture is drawn as. The values index ScenePictureList::pictures; the order is the one the
// pictures are named in ("none of Wald.jpg, project1.ico, baum.png"); loading goes tree, icon, background.
enum class ScenePart { kBackground, kIcon, kTree };

struct ScenePicture {
  ScenePart part;
  const char* option;       // "background": the long option --background=FILE
  const char* defaultFile;  // the file in the working directory when none is chosen
  std::string fileName;  // what LoadTextureFromFile is given: relative to the working directory or absolute
  bool chosen = false;   // named on the command line (or dropped): never passed over in silence
};

struct ScenePictureList {
  std::array<ScenePicture, 3> pictures = {{
      {ScenePart::kBackground, "background", "Wald.jpg", "Wald.jpg"},
      {ScenePart::kIcon, "icon", "project1.ico", "project1.ico"},
      {ScenePart::kTree, "tree", "baum.png", "baum.png"},
  }};

  ScenePicture& operator[](ScenePart part) { return pictures[static_cast<std::size_t>(part)]; }
  const ScenePicture& operator[](ScenePart part) const { return pictures[static_cast<std::size_t>(part)]; }
  const std::string& File(ScenePart part) const { return (*this)[part].fileName; }
  // Loads `part` from `fileName` from now on, as the user asked.
  void Choose(ScenePart part, std::string fileName);
  // The files, comma-separated in the order above: "Wald.jpg, project1.ico, baum.png".
  std::string Names() const;
};
