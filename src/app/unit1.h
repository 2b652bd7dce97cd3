// The main window: TForm1 with its toolbar, rotation switch, frame timer and OpenGL drawing area; its
// start-up, the 40 ms frame and its shutdown; and the scene drawn in each frame (a background, a 6 × 6
// grid of turning icons and a tree in front) with the three textures it owns.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "frame_rate.h"
#include "oglTextur.h"
#include "platform/gtk/controls.h"
#include "platform/gtk/opengl_control.h"
#include "scene_pictures.h"

class TForm1 : public TForm {
 public:
  TForm1();

  TTimer* Timer1 = nullptr;
  TToggleBox* ToggleBox1 = nullptr;
  TToolBar* ToolBar1 = nullptr;
  TOpenGLControl* GLControl = nullptr;  // created in FormCreate, owned by the form

  void FormCreate(TObject* sender);
  void Timer1Timer(TObject* sender);
  void FormDestroy(TObject* sender);
  // A file dropped on the drawing area replaces the texture of what lies under the drop point.
  void GLControlFilesDropped(const std::vector<platform::DroppedItem>& items, int x, int y);
};

// The layout the form is built from before FormCreate.
extern const TFormLayout Form1Layout;

// Module state: the main form, the rotation angle of the icons in degrees, and the scene's textures.
extern TForm1* Form1;
extern float RotationAngle;
extern std::unique_ptr<TTexturBuffer> BackgroundTexture;
extern std::unique_ptr<TTexturBuffer> TreeTexture;
extern std::unique_ptr<TTexturBuffer> IconTexture;

// The files the scene's textures are loaded from: by default the forest, the leaf and the tree in the
// working directory; the command line may choose others before the form is created.
extern ScenePictureList ScenePictures;
// --fps: every 5 seconds a line on standard output with the frames drawn and their rate.
extern bool ReportFramesPerSecond;
// The texture each part of the scene is drawn with (null outside FormCreate ... FormDestroy).
std::unique_ptr<TTexturBuffer>& SceneTexture(ScenePart part);

// The part of the scene drawn on top at (x, y) of the drawing area in the scene's own coordinates (-1 to
// 1 across the area, y up), with the leaves turned by `angle` degrees: the tree's quad, one of the
// leaves' quads, else the background. By the quads, whatever their texels: the tree's transparent
// corner is the tree's.
ScenePart ScenePartAt(double x, double y, float angle);
// Loads `fileName` for `part` into a texture of its own, which takes the old one's place once it has
// taken a table row (the old one is deleted); a picture that cannot be used leaves the old texture, and
// one line on standard error says why, in -v's words (-v's own line when -v reports, else this one's).
// Needs the GL context current. Returns whether the texture was replaced.
bool ReplaceSceneTexture(ScenePart part, const std::string& fileName);

// The scene's steps, called by the frame and the form's events.
void CreateSceneTextures();
void DrawScene();
void ReleaseSceneTextures();
