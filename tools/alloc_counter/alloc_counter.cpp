// An LD_PRELOAD library that counts heap allocations and entry-point lookups in texscene's frames.
//
// What a frame is: one run of the callback that the program itself (code in the main executable)
// handed to GLib for its timer's source (a timerfd, g_unix_fd_add_full), i.e. one tick of Timer1:
// Timer1Timer with the scene and the buffer swap.
// The library wraps that callback; nothing else of the program changes. Allocations that GTK, GDK and
// GLib make between ticks (event handling, the main loop) are counted apart and are not frame cost.
//
// Counted as allocations: malloc, calloc, realloc, posix_memalign, aligned_alloc, memalign, valloc,
// pvalloc and every operator new (free and delete are not counted). Each is classed by
//   - thread and time: on the main thread inside a tick; on another thread while a tick runs (Mesa's
//     llvmpipe rasteriser threads); on the main thread between ticks;
//   - whose it is: the program's own (no shared library but the C and C++ runtime on the stack between
//     the allocator and the tick) or a library's (the GL driver, libX11, GLib, ... on that stack).
// Counted as lookups, inside ticks: dlsym and glXGetProcAddress(ARB) calls (every GL entry point the
// program uses comes from these) whose stack holds no shared library but the runtime, as allocations
// are classed (a library's own, such as llvmpipe's JIT resolving its helpers on s390x, are counted
// apart), and g_type_check_instance_cast calls (GTK's checked casts).
//
// Ticks before `TEXSCENE_WARMUP_TICKS` (default 25, one second) are reported apart: the first frames
// are where the GL driver builds its state. The report goes to the file named by
// TEXSCENE_ALLOC_REPORT (else standard error) when the program exits, as "key=value" lines.
#include <dlfcn.h>
#include <unwind.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);
void* __libc_memalign(std::size_t, std::size_t);
}

namespace {

// The main executable's code, found once at load time.
uintptr_t programStart = 0, programEnd = 0;
// Set while the library is ready (after its constructor, before its destructor).
std::atomic<bool> active{false};

// NOTE: initial-exec TLS: the general model may allocate on first use, inside malloc.
__attribute__((tls_model("initial-exec"))) thread_local bool inTick = false;
__attribute__((tls_model("initial-exec"))) thread_local bool isMainThread = false;
__attribute__((tls_model("initial-exec"))) thread_local bool counting = false;  // inside Count

std::atomic<int> ticksRunning{0};
long warmupTicks = 25;

struct Counts {
  std::atomic<long> ticks{0};
  std::atomic<long> ticksWithAllocations{0};
  std::atomic<long> byProgram{0};       // main thread, in a tick, called from the executable
  std::atomic<long> byLibraries{0};     // main thread, in a tick, called from a shared library
  std::atomic<long> bytes{0};           // bytes asked for by the two above
  std::atomic<long> otherThreads{0};    // other threads while a tick runs
  std::atomic<long> lookups{0};         // dlsym, glXGetProcAddress(ARB) in ticks, the program's
  std::atomic<long> libraryLookups{0};  // the same, a library's
  std::atomic<long> typeChecks{0};      // g_type_check_instance_cast in ticks
};
Counts warmup, steady;  // ticks before and after the warm-up
std::atomic<long> betweenTicks{0};  // main thread, after the first tick, outside ticks
std::atomic<long> lookupsOutsideTicks{0};
long allocationsThisTick = 0;

// Where the steady ticks' allocations (and any whose immediate caller is in the executable) come from:
// calling addresses and how often, reported as "caller=OBJECT+OFFSET count=N" (addr2line -e OBJECT OFFSET).
struct CallerCount {
  std::atomic<uintptr_t> address{0};
  std::atomic<long> count{0};
};
constexpr std::size_t kCallerSlots = 256;
CallerCount callers[kCallerSlots];

void RecordCaller(const void* caller) {
  const auto at = reinterpret_cast<uintptr_t>(caller);
  for (std::size_t i = 0, slot = (at >> 4) % kCallerSlots; i < kCallerSlots; ++i, slot = (slot + 1) % kCallerSlots) {
    uintptr_t expected = 0;
    if (callers[slot].address.load() == at ||
        callers[slot].address.compare_exchange_strong(expected, at) || expected == at) {
      callers[slot].count.fetch_add(1);
      return;
    }
  }
}

// The counts of the tick under way (or just ended): warm-up for the first `warmupTicks` ticks.
Counts& Current() { return warmup.ticks.load() < warmupTicks ? warmup : steady; }

bool FromProgram(const void* caller) {
  const auto at = reinterpret_cast<uintptr_t>(caller);
  return at >= programStart && at < programEnd;
}

// Code ranges of the main executable (above), this library, and the C and C++ runtime.
struct Range {
  uintptr_t start = 0, end = 0;
  bool Holds(uintptr_t at) const { return at >= start && at < end; }
};
Range ownCode;
Range runtimeCode[4];  // libc, libstdc++, libgcc_s, libm
std::size_t runtimeRanges = 0;

enum class Owner { Undecided, Program, Library };

// Walks the stack from the allocator towards the tick, deciding as early as it can.
struct Walk {
  Owner owner = Owner::Undecided;
  bool leftThisLibrary = false;  // past the allocator wrappers
};

_Unwind_Reason_Code Step(_Unwind_Context* context, void* state) {
  auto& walk = *static_cast<Walk*>(state);
  const uintptr_t at = _Unwind_GetIP(context);
  if (ownCode.Holds(at)) {
    if (walk.leftThisLibrary) {
      walk.owner = Owner::Program;  // back in this library: the tick, with no library on the way
      return _URC_NORMAL_STOP;
    }
    return _URC_NO_REASON;
  }
  walk.leftThisLibrary = true;
  if (FromProgram(reinterpret_cast<void*>(at))) return _URC_NO_REASON;
  for (std::size_t i = 0; i < runtimeRanges; ++i) {
    if (runtimeCode[i].Holds(at)) return _URC_NO_REASON;
  }
  walk.owner = Owner::Library;  // libGL, Mesa (or its JIT code), libX11, GLib, ...
  return _URC_NORMAL_STOP;
}

// Whose allocation this is: walks the stack from the allocator up to the tick. A frame in a shared
// library other than the C and C++ runtime (libGL, Mesa, libX11, GLib, ...) makes it that library's;
// otherwise it is the program's. NOTE: the caller alone would not do: the executable carries its own
// copies of C++ library templates (std::string, ...), and the dynamic linker hands those to Mesa too.
bool AllocatedByProgram() {
  Walk walk;
  _Unwind_Backtrace(&Step, &walk);
  return walk.owner != Owner::Library;
}

void Count(const void* caller, std::size_t size) {
  if (!active.load(std::memory_order_relaxed) || counting) return;
  if (inTick) {
    counting = true;
    Counts& counts = Current();
    (AllocatedByProgram() ? counts.byProgram : counts.byLibraries).fetch_add(1, std::memory_order_relaxed);
    counting = false;
    counts.bytes.fetch_add(static_cast<long>(size), std::memory_order_relaxed);
    ++allocationsThisTick;
    if (&counts == &steady || FromProgram(caller)) RecordCaller(caller);
  } else if (ticksRunning.load(std::memory_order_relaxed) > 0 && !isMainThread) {
    Current().otherThreads.fetch_add(1, std::memory_order_relaxed);
  } else if (isMainThread && warmup.ticks.load(std::memory_order_relaxed) > 0) {
    betweenTicks.fetch_add(1, std::memory_order_relaxed);
  }
}

Range CodeOf(const dl_phdr_info* info) {
  Range range;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X) != 0) {
      range.start = info->dlpi_addr + segment.p_vaddr;
      range.end = range.start + segment.p_memsz;
    }
  }
  return range;
}

int FindCode(dl_phdr_info* info, std::size_t, void* ownAddress) {
  const Range code = CodeOf(info);
  const char* path = info->dlpi_name;
  const char* name = std::strrchr(path, '/');
  name = name != nullptr ? name + 1 : path;
  if (programEnd == 0) {  // the first object is the executable
    programStart = code.start, programEnd = code.end;
  } else if (code.Holds(reinterpret_cast<uintptr_t>(ownAddress))) {
    ownCode = code;
  } else if ((std::strncmp(name, "libc.so", 7) == 0 || std::strncmp(name, "libstdc++.so", 12) == 0 ||
              std::strncmp(name, "libgcc_s.so", 11) == 0 || std::strncmp(name, "libm.so", 7) == 0) &&
             runtimeRanges < std::size(runtimeCode)) {
    runtimeCode[runtimeRanges++] = code;
  }
  return 0;
}

// Where the report goes; empty for standard error.
char reportPath[4096] = "";

__attribute__((constructor)) void Start() {
  dl_iterate_phdr(&FindCode, reinterpret_cast<void*>(&Start));
  isMainThread = true;
  if (const char* warm = std::getenv("TEXSCENE_WARMUP_TICKS")) warmupTicks = std::atol(warm);
  if (const char* path = std::getenv("TEXSCENE_ALLOC_REPORT")) std::snprintf(reportPath, sizeof reportPath, "%s", path);
  // NOTE: only this process is counted. The programs it starts (GLib's dbus-launch for the
  // accessibility bus, ...) would otherwise load the counter too and, ending after it, overwrite its
  // report with one of no ticks.
  unsetenv("LD_PRELOAD");
  unsetenv("TEXSCENE_ALLOC_REPORT");
  active = true;
}

void Print(int fd, const char* format, ...) {
  char line[256];
  va_list arguments;
  va_start(arguments, format);
  const int length = std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  if (length > 0) (void)!write(fd, line, static_cast<std::size_t>(length));
}

void Report(int fd, const char* phase, const Counts& counts) {
  Print(fd, "%s_ticks=%ld\n", phase, counts.ticks.load());
  Print(fd, "%s_ticks_with_allocations=%ld\n", phase, counts.ticksWithAllocations.load());
  Print(fd, "%s_allocations_by_program=%ld\n", phase, counts.byProgram.load());
  Print(fd, "%s_allocations_by_libraries=%ld\n", phase, counts.byLibraries.load());
  Print(fd, "%s_allocated_bytes=%ld\n", phase, counts.bytes.load());
  Print(fd, "%s_allocations_other_threads=%ld\n", phase, counts.otherThreads.load());
  Print(fd, "%s_lookups=%ld\n", phase, counts.lookups.load());
  Print(fd, "%s_library_lookups=%ld\n", phase, counts.libraryLookups.load());
  Print(fd, "%s_type_checks=%ld\n", phase, counts.typeChecks.load());
}

__attribute__((destructor)) void Finish() {
  active = false;
  const int fd = reportPath[0] != '\0' ? open(reportPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : 2;
  if (fd < 0) return;
  Print(fd, "warmup_tick_limit=%ld\n", warmupTicks);
  Report(fd, "warmup", warmup);
  Report(fd, "steady", steady);
  Print(fd, "allocations_between_ticks=%ld\n", betweenTicks.load());
  Print(fd, "lookups_outside_ticks=%ld\n", lookupsOutsideTicks.load());
  for (const CallerCount& caller : callers) {
    if (caller.count.load() == 0) continue;
    Dl_info info{};
    const auto at = caller.address.load();
    if (dladdr(reinterpret_cast<void*>(at), &info) != 0 && info.dli_fname != nullptr) {
      Print(fd, "caller=%s+0x%lx count=%ld\n", info.dli_fname,
            static_cast<unsigned long>(at - reinterpret_cast<uintptr_t>(info.dli_fbase)), caller.count.load());
    }
  }
  if (fd != 2) close(fd);
}

// --- Ticks -------------------------------------------------------------------------------------------

// The timer's source: a timerfd watched by g_unix_fd_add_full (GUnixFDSourceFunc and GDestroyNotify).
using FdSourceFunc = int (*)(int, unsigned, void*);
using DestroyNotify = void (*)(void*);
using UnixFdAddFull = unsigned (*)(int, int, unsigned, FdSourceFunc, void*, DestroyNotify);

struct WrappedTick {
  FdSourceFunc function;
  void* data;
  DestroyNotify destroy;
};

int Tick(int fd, unsigned condition, void* wrapped) {
  auto* tick = static_cast<WrappedTick*>(wrapped);
  ticksRunning.fetch_add(1);
  allocationsThisTick = 0;
  inTick = true;
  const int result = tick->function(fd, condition, tick->data);
  inTick = false;
  Counts& counts = Current();  // before the tick is counted: the one that ran
  if (allocationsThisTick > 0) counts.ticksWithAllocations.fetch_add(1);
  counts.ticks.fetch_add(1);
  ticksRunning.fetch_sub(1);
  return result;
}

void ReleaseTick(void* wrapped) {
  auto* tick = static_cast<WrappedTick*>(wrapped);
  if (tick->destroy != nullptr) tick->destroy(tick->data);
  __libc_free(tick);
}

unsigned AddFdSource(const void* caller, int priority, int fd, unsigned condition, FdSourceFunc function,
                     void* data, DestroyNotify destroy) {
  static auto real = reinterpret_cast<UnixFdAddFull>(dlsym(RTLD_NEXT, "g_unix_fd_add_full"));
  if (!FromProgram(caller)) return real(priority, fd, condition, function, data, destroy);
  auto* tick = static_cast<WrappedTick*>(__libc_malloc(sizeof(WrappedTick)));
  *tick = {function, data, destroy};
  return real(priority, fd, condition, &Tick, tick, &ReleaseTick);
}

// --- Lookups -----------------------------------------------------------------------------------------

using DlsymProc = void* (*)(void*, const char*);
using GetProcAddressProc = void* (*)(const unsigned char*);

DlsymProc RealDlsym() {
  static auto real = reinterpret_cast<DlsymProc>(dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.34"));
  return real;
}

void CountLookup() {
  if (!inTick) {
    lookupsOutsideTicks.fetch_add(1);
    return;
  }
  bool byProgram = true;
  if (!counting) {
    counting = true;
    byProgram = AllocatedByProgram();
    counting = false;
  }
  (byProgram ? Current().lookups : Current().libraryLookups).fetch_add(1);
}

GetProcAddressProc realGetProcAddress = nullptr;
GetProcAddressProc realGetProcAddressArb = nullptr;

void* CountedGetProcAddress(const unsigned char* name) {
  CountLookup();
  return realGetProcAddress(name);
}
void* CountedGetProcAddressArb(const unsigned char* name) {
  CountLookup();
  return realGetProcAddressArb(name);
}

}  // namespace

// --- The interposed functions ---------------------------------------------------------------------------

extern "C" {

void* malloc(std::size_t size) {
  Count(__builtin_return_address(0), size);
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
  Count(__builtin_return_address(0), count * size);
  return __libc_calloc(count, size);
}
void* realloc(void* pointer, std::size_t size) {
  Count(__builtin_return_address(0), size);
  return __libc_realloc(pointer, size);
}
void free(void* pointer) { __libc_free(pointer); }
void* memalign(std::size_t alignment, std::size_t size) {
  Count(__builtin_return_address(0), size);
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
  Count(__builtin_return_address(0), size);
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** result, std::size_t alignment, std::size_t size) {
  Count(__builtin_return_address(0), size);
  void* pointer = __libc_memalign(alignment, size);
  if (pointer == nullptr) return ENOMEM;
  *result = pointer;
  return 0;
}
void* valloc(std::size_t size) {
  Count(__builtin_return_address(0), size);
  return __libc_memalign(static_cast<std::size_t>(sysconf(_SC_PAGESIZE)), size);
}
void* pvalloc(std::size_t size) {
  Count(__builtin_return_address(0), size);
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return __libc_memalign(page, (size + page - 1) / page * page);
}

unsigned g_unix_fd_add_full(int priority, int fd, unsigned condition, FdSourceFunc function, void* data,
                            DestroyNotify destroy) {
  return AddFdSource(__builtin_return_address(0), priority, fd, condition, function, data, destroy);
}

void* g_type_check_instance_cast(void* instance, unsigned long type) {
  using Proc = void* (*)(void*, unsigned long);
  static auto real = reinterpret_cast<Proc>(dlsym(RTLD_NEXT, "g_type_check_instance_cast"));
  if (inTick) Current().typeChecks.fetch_add(1, std::memory_order_relaxed);
  return real(instance, type);
}

// NOTE: glibc's dlsym treats RTLD_NEXT relative to its caller, which would be this library: such
// calls are answered as if made from here. Nothing on texscene's path asks for RTLD_NEXT.
void* dlsym(void* handle, const char* name) {
  CountLookup();
  void* found = RealDlsym()(handle, name);
  if (found != nullptr && std::strcmp(name, "glXGetProcAddressARB") == 0) {
    realGetProcAddressArb = reinterpret_cast<GetProcAddressProc>(found);
    return reinterpret_cast<void*>(&CountedGetProcAddressArb);
  }
  if (found != nullptr && std::strcmp(name, "glXGetProcAddress") == 0) {
    realGetProcAddress = reinterpret_cast<GetProcAddressProc>(found);
    return reinterpret_cast<void*>(&CountedGetProcAddress);
  }
  return found;
}

}  // extern "C"

// operator new: so that the caller seen is the code that asked for the object, not the C++ library.
void* operator new(std::size_t size) {
  Count(__builtin_return_address(0), size);
  if (void* pointer = __libc_malloc(size == 0 ? 1 : size)) return pointer;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  Count(__builtin_return_address(0), size);
  if (void* pointer = __libc_malloc(size == 0 ? 1 : size)) return pointer;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  Count(__builtin_return_address(0), size);
  return __libc_malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  Count(__builtin_return_address(0), size);
  return __libc_malloc(size == 0 ? 1 : size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  Count(__builtin_return_address(0), size);
  if (void* pointer = __libc_memalign(static_cast<std::size_t>(alignment), size == 0 ? 1 : size)) return pointer;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  Count(__builtin_return_address(0), size);
  if (void* pointer = __libc_memalign(static_cast<std::size_t>(alignment), size == 0 ? 1 : size)) return pointer;
  throw std::bad_alloc();
}
void operator delete(void* pointer) noexcept { __libc_free(pointer); }
void operator delete[](void* pointer) noexcept { __libc_free(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { __libc_free(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { __libc_free(pointer); }
void operator delete(void* pointer, std::align_val_t) noexcept { __libc_free(pointer); }
void operator delete[](void* pointer, std::align_val_t) noexcept { __libc_free(pointer); }
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept { __libc_free(pointer); }
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept { __libc_free(pointer); }
