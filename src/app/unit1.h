// The main window: TForm1 with its toolbar, rotation switch, frame timer and OpenGL drawing area; its
// start-up, the 40 ms frame and its shutdown; and the scene drawn in each frame (a background, a 6 × 6
// grid of turning icons and a tree in front) with the three textures it owns.
#pragma once

#include <memory>

#include "oglTextur.h"
#include "platform/gtk/controls.h"
#include "platform/gtk/opengl_control.h"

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
};

// The layout the form is built from before FormCreate.
extern const TFormLayout Form1Layout;

// Module state: the main form, the rotation angle of the icons in degrees, and the scene's textures.
extern TForm1* Form1;
extern float RotationAngle;
extern std::unique_ptr<TTexturBuffer> BackgroundTexture;
extern std::unique_ptr<TTexturBuffer> TreeTexture;
extern std::unique_ptr<TTexturBuffer> IconTexture;

// The scene's pictures, read from the working directory: the forest, the leaf and the tree.
extern const char* const ScenePictureFiles[3];

// The scene's steps, called by the frame and the form's events.
void CreateSceneTextures();
void DrawScene();
void ReleaseSceneTextures();
