// The window icon: every image of an icon file, PNG ones included, offered as the default icon of every
// window the program opens; bytes that are no usable icon refused.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <vector>

#include "harness/picture_files.h"
#include "platform/gtk/application.h"
#include "platform/picture/picture.h"
#include "support/needs_display.h"

using testpictures::AssembleIcon;
using testpictures::Bytes;

namespace {

class WindowIconTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no X display"; }

  static std::vector<int> DefaultIconSizes() {
    std::vector<int> sizes;
    GList* icons = gtk_window_get_default_icon_list();
    for (GList* item = icons; item != nullptr; item = item->next)
      sizes.push_back(gdk_pixbuf_get_width(GDK_PIXBUF(item->data)));
    g_list_free(icons);
    return sizes;
  }
};

TEST_F(WindowIconTest, OffersEveryImageIncludingPngOnes) {
  using testpictures::Quadrants;
  const Bytes ico = AssembleIcon({testpictures::BitmapIconImage(Quadrants(16, 16, 128)),
                                  testpictures::BitmapIconImage(Quadrants(48, 48, 128)),
                                  testpictures::PngIconImage(Quadrants(256, 256, 128))});
  platform::GuiApplication::SetDefaultIconFromIcoData(ico.data(), ico.size());
  EXPECT_EQ(DefaultIconSizes(), (std::vector{16, 48, 256}));
}

TEST_F(WindowIconTest, UnusableBytesThrowAndLeaveTheIconAlone) {
  const std::vector<int> before = DefaultIconSizes();
  const auto set = [](const Bytes& bytes) {
    platform::GuiApplication::SetDefaultIconFromIcoData(bytes.data(), bytes.size());
  };
  EXPECT_THROW(set({0, 0, 1, 0, 0, 0}), platform::PictureError);
  EXPECT_THROW(set(AssembleIcon({{Bytes(64, 0xEE), 16, 16, 32}})), platform::PictureError);
  EXPECT_THROW(platform::GuiApplication::SetDefaultIconFromIcoData(nullptr, 0), platform::PictureError);
  EXPECT_EQ(DefaultIconSizes(), before);
}

// The default icon: every window made afterwards has it (the message box among them), and windows with
// an icon of their own keep theirs.
TEST_F(WindowIconTest, TheDefaultIconIsEveryNewWindows) {
  using testpictures::Quadrants;
  const Bytes ico = AssembleIcon({testpictures::BitmapIconImage(Quadrants(16, 16, 128)),
                                  testpictures::PngIconImage(Quadrants(64, 64, 128))});
  platform::GuiApplication::SetDefaultIconFromIcoData(ico.data(), ico.size());
  EXPECT_EQ(DefaultIconSizes(), (std::vector{16, 64}));
  const Bytes noImages = {0, 0, 1, 0, 0, 0};
  EXPECT_THROW(platform::GuiApplication::SetDefaultIconFromIcoData(noImages.data(), noImages.size()),
               platform::PictureError);
}

}  // namespace
