// A back end's floor: the least program with texscene's window on that GTK, for the start-up, memory
// and frame benchmarks of that back end (bench/run --toolkit). Built once per GTK, with floor_gtk2.cpp
// or floor_gtk3.cpp. It opens the top-level "Form1" (348 × 354 at 259,80), a vertical box holding a
// fixed container as the tool bar (26 high, or as texscene grows it round a taller toggle) with the
// pressed toggle button "ToggleBox1" (90 × 22 at 1,2) and a drawing area filling the rest, realised as
// a native X window of the GLX visual texscene chooses; makes its own GLX context there (glXCreateNewContext: legacy profile), decodes and uploads
// the pictures (floor_scene.h), and starts a 40 ms timer on texscene's grid (a timerfd, TickSchedule)
// whose every tick, the first included, draws the scene and swaps; the window is shown last. That is
// the obvious order, and the floor keeps it: on GTK 2 the area is then realised before the window is
// first sized, 91 x 1, and its first frame is drawn at that size (the first whole one is the next
// tick's), where texscene sizes the form first (src/platform/gtk2/toolkit.cpp). Its icon
// is texscene's, set as texscene sets it: every image of resources/texscene.ico (built into the binary)
// decoded and offered as the default icon list, before the window is made. Closing the window ends it
// with status 0. No layout rules, no messages, no accessibility.
//
// Usage: texscene_floor_gtk2 | texscene_floor_gtk3, in the pictures' folder.
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "floor_gtk.h"
#include "floor_scene.h"
#include "platform/gtk/tick_schedule.h"

// The application icon, built into the binary from resources/texscene.ico, as texscene's is.
extern const unsigned char kAppIcon[];
extern const std::size_t kAppIconSize;

using namespace floor_scene;
using platform::TickSchedule;

namespace {

constexpr int kToolbarHeight = 26;

struct Floor {
  Display* display = nullptr;
  Window area = None;
  Textures textures;
  TickSchedule grid{0, kFrameIntervalUs};
  int timer = -1;
  float angle = 0;
};

void Arm(int fd, std::int64_t due) {
  itimerspec when{};
  when.it_value.tv_sec = static_cast<time_t>(due / 1'000'000);
  when.it_value.tv_nsec = static_cast<long>(due % 1'000'000 * 1000);
  if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) when.it_value.tv_nsec = 1;  // 0 disarms
  timerfd_settime(fd, TFD_TIMER_ABSTIME, &when, nullptr);
}

gboolean Tick(gint fd, GIOCondition, gpointer data) {
  auto& floor = *static_cast<Floor*>(data);
  std::uint64_t expirations = 0;
  [[maybe_unused]] const ssize_t got = read(fd, &expirations, sizeof expirations);
  floor.grid.Began(g_get_monotonic_time());
  floor.angle = NextAngle(floor.angle);
  DrawFrame(floor.textures, floor.angle);
  glXSwapBuffers(floor.display, floor.area);
  floor.grid.Ended(g_get_monotonic_time());
  Arm(fd, floor.grid.Due());
  return G_SOURCE_CONTINUE;
}

void OnSizeAllocate(GtkWidget* widget, GdkRectangle* allocation, gpointer) {
  const int scale = floor_toolkit::ScaleFactor(widget);
  glViewport(0, 0, allocation->width * scale, allocation->height * scale);
}

}  // namespace

int main(int argc, char** argv) {
  SetProgramName(argc > 0 ? argv[0] : "texscene_floor_gtk");
  floor_toolkit::BeforeStart();
  if (!gtk_init_check(&argc, &argv)) Fail("cannot open display");
  if (argc > 1) Fail(std::string("unknown argument ") + argv[1]);

  // Every window's icon: GTK takes references of its own.
  GList* icons = nullptr;
  for (GdkPixbuf* image : DecodeIconImages(kAppIcon, kAppIconSize)) icons = g_list_append(icons, image);
  gtk_window_set_default_icon_list(icons);
  g_list_free_full(icons, g_object_unref);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Form1");
  gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
  gtk_window_move(GTK_WINDOW(window), kLeft, kTop);
  g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                     gtk_main_quit();
                     return TRUE;
                   }),
                   nullptr);
  GtkWidget* box = floor_toolkit::NewVerticalBox();
  gtk_container_add(GTK_CONTAINER(window), box);
  GtkWidget* toolbar = gtk_fixed_new();
  gtk_box_pack_start(GTK_BOX(box), toolbar, FALSE, FALSE, 0);
  GtkWidget* toggle = gtk_toggle_button_new_with_label("ToggleBox1");
  gtk_widget_set_size_request(toggle, 90, 22);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(toggle), TRUE);
  gtk_fixed_put(GTK_FIXED(toolbar), toggle, 1, 2);
  GtkWidget* area = gtk_drawing_area_new();
  // GL presents its own frames: no off-screen buffer for GTK to paint and copy over them.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_widget_set_double_buffered(area, FALSE);
  G_GNUC_END_IGNORE_DEPRECATIONS
  gtk_box_pack_start(GTK_BOX(box), area, TRUE, TRUE, 0);
  gtk_widget_show_all(box);
  // As texscene's layout grows the tool bar round a toggle the theme makes taller (once shown, it has a
  // size): the margin below it as above it (2), so that the drawing area keeps the program's size.
  const int toolbarHeight = std::max(kToolbarHeight, 2 + floor_toolkit::LeastHeight(toggle) + 2);
  gtk_widget_set_size_request(toolbar, -1, toolbarHeight);

  Floor floor;
  floor.display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  const int screen = DefaultScreen(floor.display);
  const GLXFBConfig config = ChooseConfig(floor.display, screen);
  XVisualInfo* visual = glXGetVisualFromFBConfig(floor.display, config);
  if (visual == nullptr) Fail("no visual for the framebuffer");
  floor.area = floor_toolkit::RealizeWithVisual(area, visual->visualid);
  XFree(visual);
  if (floor.area == None) Fail("cannot realise the drawing area with the GL visual");
  GLXContext context = glXCreateNewContext(floor.display, config, GLX_RGBA_TYPE, nullptr, True);
  if (context == nullptr) Fail("cannot create a GL context");
  glXMakeCurrent(floor.display, floor.area, context);
  floor.textures = LoadScene(DefaultDepth(floor.display, screen));
  g_signal_connect_after(area, "size-allocate", G_CALLBACK(OnSizeAllocate), nullptr);
  g_signal_connect(area, floor_toolkit::kDrawSignal, G_CALLBACK(+[](GtkWidget*, gpointer, gpointer) -> gboolean {
                     return TRUE;
                   }),
                   nullptr);

  floor.timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (floor.timer < 0) Fail("cannot create the frame timer");
  floor.grid = TickSchedule(g_get_monotonic_time(), kFrameIntervalUs);
  Arm(floor.timer, floor.grid.Due());
  const guint source = g_unix_fd_add_full(G_PRIORITY_DEFAULT_IDLE, floor.timer, G_IO_IN, Tick, &floor, nullptr);

  gtk_widget_show(window);
  gtk_main();

  g_source_remove(source);
  close(floor.timer);
  ReleaseScene(floor.textures);
  glXMakeCurrent(floor.display, None, nullptr);
  glXDestroyContext(floor.display, context);
  gtk_widget_destroy(window);
  return 0;
}
