// The main window, its frame loop and the scene.
#include "unit1.h"

#include "platform/gl/gl.h"
#include "platform/gtk/messages.h"
#include "platform/process/fatal_signals.h"

using namespace platform::gl;  // GL call sites read as plain GL

TForm1* Form1 = nullptr;
float RotationAngle = 0.0f;
std::unique_ptr<TTexturBuffer> BackgroundTexture;
std::unique_ptr<TTexturBuffer> TreeTexture;
std::unique_ptr<TTexturBuffer> IconTexture;

const char* const ScenePictureFiles[3] = {"Wald.jpg", "project1.ico", "baum.png"};

using Kind = TComponentLayout::Kind;

const TFormLayout Form1Layout = {
    .name = "Form1",
    .caption = "Form1",
    .left = 259,
    .top = 80,
    .width = 348,
    .height = 354,
    .components =
        {
            {.kind = Kind::Timer, .name = "Timer1", .enabled = false, .interval = 40},
            {.kind = Kind::ToolBar,
             .name = "ToolBar1",
             .parent = "Form1",
             .align = TAlign::alTop,
             .width = 348,
             .height = 26,
             .caption = "ToolBar1"},
            {.kind = Kind::ToggleBox,
             .name = "ToggleBox1",
             .parent = "ToolBar1",
             .left = 1,
             .top = 2,
             .width = 90,
             .height = 22,
             .caption = "ToggleBox1",
             .checked = true},
        },
};

TForm1::TForm1() : TForm(Form1Layout) {
  Timer1 = FindComponent<TTimer>("Timer1");
  ToggleBox1 = FindComponent<TToggleBox>("ToggleBox1");
  ToolBar1 = FindComponent<TToolBar>("ToolBar1");
  OnCreate = [this](TObject* sender) { FormCreate(sender); };
  OnDestroy = [this](TObject* sender) { FormDestroy(sender); };
  Timer1->OnTimer = [this](TObject* sender) { Timer1Timer(sender); };
  ToggleBox1->SetHint(_("Turns the leaves while pressed"));
}

void TForm1::FormCreate(TObject*) {
  GLControl = CreateComponent<TOpenGLControl>();
  GLControl->SetParent(this);
  GLControl->SetAlign(TAlign::alClient);
  GLControl->SetAccessibleText(_("Forest with turning leaves and a tree"),
                               _("A forest, in front of it a grid of 6 by 6 leaves that turn while "
                                 "ToggleBox1 is pressed, and a tree in front of them"));
  GLControl->AutoResizeViewport = true;
  LoadOpenGLLibrary("libGL.so.1");  // the outcome is not needed: resolution falls back to the process
  GLControl->MakeCurrent();
  ResolveGLEntryPoints();
  CreateSceneTextures();
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  Timer1->SetEnabled(true);
}

void TForm1::Timer1Timer(TObject*) {
  const platform::ActivityScope frame(platform::Activity::kFrame);
  if (ToggleBox1->Checked()) {
    RotationAngle += 1.0f;
    // Strictly greater: 360 itself is shown for one frame, then the angle goes on at 1.
    if (RotationAngle > 360.0f) RotationAngle -= 360.0f;
  }
  // An iconified window turns on unseen and costs no drawing; the first tick after it shows again draws.
  if (!GLControl->Showing()) return;
  glClearColor(0.8f, 0.5f, 0.3f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_TEXTURE_2D);
  DrawScene();
  GLControl->SwapBuffers();
}

void TForm1::FormDestroy(TObject*) {
  ReleaseSceneTextures();
}

namespace {

// One square of half-width `s` at depth `z` around the current origin. The first texture
// coordinate runs up the left edge, so an unturned quad shows its picture a quarter turn
// counter-clockwise; the tree's -90 degrees undoes that.
void DrawQuad(TTexturBuffer& texture, float s, float z) {
  texture.ActivateAndBind();
  glEnable(GL_TEXTURE_2D);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex3f(-s, -s, z);
  glTexCoord2f(1, 0);
  glVertex3f(-s, s, z);
  glTexCoord2f(1, 1);
  glVertex3f(s, s, z);
  glTexCoord2f(0, 1);
  glVertex3f(s, -s, z);
  glEnd();
}

}  // namespace

void CreateSceneTextures() {
  TreeTexture = std::make_unique<TTexturBuffer>();
  TreeTexture->LoadTextureFromFile("baum.png");
  IconTexture = std::make_unique<TTexturBuffer>();
  IconTexture->LoadTextureFromFile("project1.ico");
  BackgroundTexture = std::make_unique<TTexturBuffer>();
  BackgroundTexture->LoadTextureFromFile("Wald.jpg");
}

void DrawScene() {
  DrawQuad(*BackgroundTexture, 1.0f, 0.99f);  // the whole view, just in front of the far plane
  for (int x = 0; x <= 5; ++x) {
    for (int y = 0; y <= 5; ++y) {
      glPushMatrix();
      // Centres at -0.5, -0.3, ..., 0.5, computed in double and rounded once.
      glTranslatef(static_cast<float>(x * 0.2 - 0.5), static_cast<float>(y * 0.2 - 0.5), 0);
      glRotatef(RotationAngle, 0, 0, 1);
      DrawQuad(*IconTexture, 0.08f, 0.0f);
      glPopMatrix();
    }
  }
  glPushMatrix();
  glTranslatef(-0.2f, 0, 0);
  glRotatef(-90, 0, 0, 1);
  DrawQuad(*TreeTexture, 0.5f, -0.1f);
  glPopMatrix();
}

void ReleaseSceneTextures() {
  BackgroundTexture.reset();
  TreeTexture.reset();
  IconTexture.reset();
}
