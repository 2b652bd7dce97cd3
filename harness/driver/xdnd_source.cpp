// The XDND drag source: one exchange per call, on a display connection and an unmapped window of its
// own, which owns the XdndSelection meanwhile.
#include "xdnd_source.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <memory>

#include "program_driver.h"

namespace driver {
namespace {

using Clock = std::chrono::steady_clock;

constexpr long kXdndVersion = 5;

struct DisplayClose {
  void operator()(Display* display) const { XCloseDisplay(display); }
};

std::string AtomName(Display* display, Atom atom) {
  if (atom == None) return "None";
  char* name = XGetAtomName(display, atom);
  std::string text = name != nullptr ? name : "?";
  if (name != nullptr) XFree(name);
  return text;
}

class Exchange {
 public:
  Exchange(const std::string& displayName, unsigned long target, const DropOffer& offer)
      : display_(XOpenDisplay(displayName.c_str())), target_(target), offer_(offer) {
    if (!display_) throw DriverError("XDND: cannot open display " + displayName);
    Display* d = display_.get();
    source_ = XCreateSimpleWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, 0, 0);
    for (const auto& [type, data] : offer_.types) types_.push_back(Intern(type.c_str()));
  }
  ~Exchange() {
    XDestroyWindow(display_.get(), source_);
    XSync(display_.get(), False);
  }

  DropResult Run(int x, int y, std::chrono::milliseconds timeout) {
    Display* d = display_.get();
    DropResult result;
    const long version = std::min(kXdndVersion, AwareVersion());
    XSetSelectionOwner(d, Intern("XdndSelection"), source_, CurrentTime);
    if (XGetSelectionOwner(d, Intern("XdndSelection")) != source_)
      throw DriverError("XDND: could not own the XdndSelection");
    if (types_.size() > 3) {
      XChangeProperty(d, source_, Intern("XdndTypeList"), XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(types_.data()), static_cast<int>(types_.size()));
    }
    int rootX = 0, rootY = 0;
    Window child = None;
    XTranslateCoordinates(d, target_, DefaultRootWindow(d), x, y, &rootX, &rootY, &child);

    Send("XdndEnter", {static_cast<long>(source_), version << 24 | (types_.size() > 3 ? 1 : 0),
                       types_.size() > 0 ? static_cast<long>(types_[0]) : 0,
                       types_.size() > 1 ? static_cast<long>(types_[1]) : 0,
                       types_.size() > 2 ? static_cast<long>(types_[2]) : 0});
    Send("XdndPosition", {static_cast<long>(source_), 0, static_cast<long>(rootX) << 16 | (rootY & 0xFFFF),
                          CurrentTime, static_cast<long>(Intern(offer_.action.c_str()))});
    const Clock::time_point deadline = Clock::now() + timeout;
    Await("XdndStatus", deadline, result, [&](const XClientMessageEvent& status) {
      result.accepted = (status.data.l[1] & 1) != 0;
      result.acceptedAction = AtomName(d, static_cast<Atom>(status.data.l[4]));
    });
    if (!result.accepted) {
      Send("XdndLeave", {static_cast<long>(source_), 0, 0, 0, 0});
      XSync(d, False);
      return result;
    }
    Send("XdndDrop", {static_cast<long>(source_), 0, CurrentTime, 0, 0});
    Await("XdndFinished", deadline, result, [&](const XClientMessageEvent& finished) {
      result.finished = true;
      result.succeeded = version < 5 || (finished.data.l[1] & 1) != 0;
    });
    return result;
  }

 private:
  Atom Intern(const char* name) { return XInternAtom(display_.get(), name, False); }

  // The protocol version the target's XdndAware names; throws when it has none.
  long AwareVersion() {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* value = nullptr;
    const int status = XGetWindowProperty(display_.get(), target_, Intern("XdndAware"), 0, 1, False, XA_ATOM,
                                          &type, &format, &count, &after, &value);
    long version = -1;
    if (status == Success && type == XA_ATOM && format == 32 && count == 1)
      version = static_cast<long>(*reinterpret_cast<Atom*>(value));
    if (value != nullptr) XFree(value);
    if (version < 3)
      throw DriverError("XDND: window 0x" + Hex(target_) + " is not XdndAware (version 3 or later)");
    return version;
  }

  static std::string Hex(unsigned long value) {
    char text[32];
    std::snprintf(text, sizeof text, "%lx", value);
    return text;
  }

  void Send(const char* message, std::array<long, 5> data) {
    XEvent event{};
    XClientMessageEvent& m = event.xclient;
    m.type = ClientMessage;
    m.display = display_.get();
    m.window = target_;
    m.message_type = Intern(message);
    m.format = 32;
    for (std::size_t i = 0; i < data.size(); ++i) m.data.l[i] = data[i];
    XSendEvent(display_.get(), target_, False, NoEventMask, &event);
    XFlush(display_.get());
  }

  // The data of the offered type the target asks for, written on its window; None for any other.
  void Answer(const XSelectionRequestEvent& request, DropResult& result) {
    Display* d = display_.get();
    result.typesAsked.push_back(AtomName(d, request.target));
    XEvent reply{};
    XSelectionEvent& r = reply.xselection;
    r.type = SelectionNotify;
    r.display = d;
    r.requestor = request.requestor;
    r.selection = request.selection;
    r.target = request.target;
    r.time = request.time;
    r.property = None;
    for (std::size_t i = 0; i < types_.size(); ++i) {
      if (types_[i] != request.target) continue;
      const Atom property = request.property != None ? request.property : request.target;
      const std::string& data = offer_.types[i].second;
      XChangeProperty(d, request.requestor, property, request.target, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
      r.property = property;
    }
    XSendEvent(d, request.requestor, False, NoEventMask, &reply);
    XFlush(d);
  }

  // Handles events until the client message `message` comes to our window; answers selection requests
  // meanwhile.
  void Await(const char* message, Clock::time_point deadline, DropResult& result,
             const std::function<void(const XClientMessageEvent&)>& onMessage) {
    Display* d = display_.get();
    const Atom wanted = Intern(message);
    for (;;) {
      while (XPending(d) > 0) {
        XEvent event;
        XNextEvent(d, &event);
        if (event.type == SelectionRequest) {
          Answer(event.xselectionrequest, result);
        } else if (event.type == ClientMessage && event.xclient.window == source_ &&
                   event.xclient.message_type == wanted) {
          onMessage(event.xclient);
          return;
        }
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) throw DriverError(std::string("XDND: no ") + message + " from the target in time");
      pollfd fd{ConnectionNumber(d), POLLIN, 0};
      poll(&fd, 1, static_cast<int>(std::min<long long>(left, 100)));
    }
  }

  std::unique_ptr<Display, DisplayClose> display_;
  Window target_;
  Window source_ = None;
  const DropOffer& offer_;
  std::vector<Atom> types_;
};

}  // namespace

std::string FileUri(const std::string& path) {
  std::string uri = "file://";
  for (const unsigned char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '/' || c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      uri += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      uri += escaped;
    }
  }
  return uri;
}

DropOffer FileManagerOffer(const std::vector<std::string>& paths) {
  std::string uris, copied = "copy", text;
  for (const std::string& path : paths) {
    uris += FileUri(path) + "\r\n";
    copied += "\n" + FileUri(path);
    text += (text.empty() ? "" : "\n") + path;
  }
  // GNOME's file manager offers its own type first, then the standard list and plain text.
  return {{{"x-special/gnome-copied-files", copied},
           {"text/uri-list", uris},
           {"UTF8_STRING", text},
           {"text/plain", text}}};
}

DropResult DropOn(const std::string& display, unsigned long window, int x, int y, const DropOffer& offer,
                  std::chrono::milliseconds timeout) {
  Exchange exchange(display, window, offer);
  return exchange.Run(x, y, timeout);
}

}  // namespace driver
