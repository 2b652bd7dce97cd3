// X errors after start-up. In the test process (death tests, each in a child of its own): an error
// outside every error trap ends the process with one line naming it and status 1, from the event loop
// or from the check after it; errors inside the toolkit's trap regions, or under a handler a GL driver
// installs for its own requests, keep their handling. End to end: another X client destroys the real
// program's window, and the program says so in one line and exits with status 1.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>
// After gtest: Xlib's macros (None, Bool, Status) would break its headers.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include "platform/x11/x_errors.h"
#include "program_driver.h"
#include "support/build_tree.h"
#include "support/program_in.h"
#include "support/program_lines.h"

namespace {

using driver::Milliseconds;

// --- In the test process ---------------------------------------------------------------------------

// The id of a window that existed and is gone.
::Window GoneWindow(Display* display) {
  const ::Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 8, 8, 0, 0, 0);
  XDestroyWindow(display, window);
  XSync(display, False);
  return window;
}

void MapGoneWindow(Display* display) {
  XMapWindow(display, GoneWindow(display));
}

// GDK's own X error trap on the default display (GTK 3 deprecated the display-less calls).
void ToolkitTrapPush() {
#if GTK_CHECK_VERSION(3, 0, 0)
  gdk_x11_display_error_trap_push(gdk_display_get_default());
#else
  gdk_error_trap_push();
#endif
}

int ToolkitTrapPop() {
#if GTK_CHECK_VERSION(3, 0, 0)
  return gdk_x11_display_error_trap_pop(gdk_display_get_default());
#else
  return gdk_error_trap_pop();
#endif
}

void FillGoneDrawable(Display* display) {
  GC gc = XCreateGC(display, DefaultRootWindow(display), 0, nullptr);
  XFillRectangle(display, GoneWindow(display), gc, 0, 0, 4, 4);
  XSync(display, False);
  XFreeGC(display, gc);
}

// Runs the event loop until nothing is left to do.
void DrainEventLoop(Display* display) {
  XSync(display, False);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

int IgnoreError(Display*, XErrorEvent*) {
  return 0;
}

struct ErrorCase {
  const char* name;
  std::function<void(Display*)> run;  // runs in the child after start-up; returning means exit(0)
  int status;
  const char* stderrPattern;
};

void PrintTo(const ErrorCase& c, std::ostream* out) {
  *out << c.name;
}

const char kBadWindow[] = "^texscene: X11: BadWindow \\(invalid Window parameter\\)\n$";
const char kBadDrawable[] = "^texscene: X11: BadDrawable \\(invalid Pixmap or Window parameter\\)\n$";

const std::vector<ErrorCase> kErrorCases = {
    {"BadWindowSeenByTheEventLoop",
     [](Display* d) {
       MapGoneWindow(d);
       DrainEventLoop(d);
     },
     1, kBadWindow},
    {"BadDrawableSeenByTheEventLoop",
     [](Display* d) {
       FillGoneDrawable(d);
       DrainEventLoop(d);
     },
     1, kBadDrawable},
    {"BadWindowAtShutdown",
     [](Display* d) {
       MapGoneWindow(d);  // not synchronised: the check after the event loop waits for the answer
       platform::CheckXErrors();
     },
     1, kBadWindow},
    {"TrappedByTheToolkit",
     [](Display* d) {
       ToolkitTrapPush();
       MapGoneWindow(d);
       XSync(d, False);
       if (ToolkitTrapPop() != BadWindow) _exit(3);  // the trap region got its error
       DrainEventLoop(d);
       platform::CheckXErrors();
     },
     0, "^$"},
    {"NestedTrapsThenAnErrorOutsideThem",
     [](Display* d) {
       ToolkitTrapPush();
       ToolkitTrapPush();
       FillGoneDrawable(d);
       if (ToolkitTrapPop() != BadDrawable) _exit(3);
       if (ToolkitTrapPop() != 0) _exit(4);
       DrainEventLoop(d);
       MapGoneWindow(d);
       DrainEventLoop(d);
     },
     1, kBadWindow},
    {"UnderAHandlerOfTheGLDriversOwn",
     [](Display* d) {
       XErrorHandler ours = XSetErrorHandler(&IgnoreError);
       MapGoneWindow(d);
       XSync(d, False);
       XSetErrorHandler(ours);
       DrainEventLoop(d);
       platform::CheckXErrors();
     },
     0, "^$"},
};

class XErrorTest : public testing::TestWithParam<ErrorCase> {};

// GDK's trap on the default display, as the program's toolkit back ends give the watch theirs (the one
// call both GTKs have; GTK 3 prefers its display's own, which does the same).
G_GNUC_BEGIN_IGNORE_DEPRECATIONS
void PushGdkTrap() {
  gdk_error_trap_push();
}
int PopGdkTrap() {
  return gdk_error_trap_pop();
}
G_GNUC_END_IGNORE_DEPRECATIONS

TEST_P(XErrorTest, EndsTheProgramInOneLineOnlyOutsideEveryTrap) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const ErrorCase& c = GetParam();
  EXPECT_EXIT(
      {
        if (!gtk_init_check(nullptr, nullptr)) _exit(5);
        platform::WatchXErrors({&PushGdkTrap, &PopGdkTrap});
        c.run(GDK_DISPLAY_XDISPLAY(gdk_display_get_default()));
        std::exit(0);
      },
      testing::ExitedWithCode(c.status), c.stderrPattern);
}

INSTANTIATE_TEST_SUITE_P(Cases, XErrorTest, testing::ValuesIn(kErrorCases),
                         [](const testing::TestParamInfo<ErrorCase>& info) {
                           return std::string(info.param.name);
                         });

// --- The real program --------------------------------------------------------------------------------

enum class Target { kTopLevel, kGLArea };

struct Destruction {
  const char* name;
  Target target;
};

class DestroyedWindowTest : public testing::TestWithParam<Destruction> {};

TEST_P(DestroyedWindowTest, ProgramSaysSoInOneLineAndExitsWithStatus1) {
  driver::VirtualXServer server({"-noreset", "-screen", "0", "640x480x24", "+extension", "GLX"});
  driver::LaunchOptions options = ProgramIn(TEXSCENE_SOURCE_DIR "/assets", server.Display());
  driver::ProgramDriver program(options);
  program.WaitForWindow(Milliseconds(30000));
  program.WaitForFrame(Milliseconds(30000));

  Display* display = XOpenDisplay(server.Display().c_str());
  ASSERT_NE(display, nullptr);
  XDestroyWindow(display, GetParam().target == Target::kTopLevel ? program.Window() : program.GLAreaWindow());
  XSync(display, False);
  XCloseDisplay(display);
  const driver::ExitStatus status = program.WaitForExitOrKill(Milliseconds(30000));

  EXPECT_TRUE(status.exited) << status.Describe();
  EXPECT_EQ(status.code, 1) << status.Describe();
  EXPECT_EQ(ProgramLines(program.Stderr()), "texscene: X11: the window was destroyed by another X client\n")
      << program.Stderr();
  EXPECT_EQ(program.Stdout(), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, DestroyedWindowTest,
                         testing::Values(Destruction{"TopLevel", Target::kTopLevel},
                                         Destruction{"GLArea", Target::kGLArea}),
                         [](const testing::TestParamInfo<Destruction>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
