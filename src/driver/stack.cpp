#include "driver/stack.hpp"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <string_view>

#include "base/messages.hpp"
#include "base/sanitizer.hpp"
#include "driver/signals.hpp"

namespace brelt {

namespace {

// The stack the translation runs on: a fault just below it is the stack
// running out, which the parser's nesting limit is meant to prevent.
volatile std::uintptr_t stacklow = 0;
volatile std::uintptr_t stackhigh = 0;
constexpr std::size_t guardroom = std::size_t{1} << 20;

extern "C" void onsegmentationfault(int signum, siginfo_t* info, void*) {
  removetemporary();
  const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
  if (stacklow != 0 && at < stackhigh && at + guardroom >= stacklow) {
    constexpr std::string_view message = formatof(msg::outofmemory).format;
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, message.data(), message.size());
    _exit(1);
  }
  signal(signum, SIG_DFL);  // the access is repeated and ends the process
}
// Where a handler runs when the stack itself has run out: memory of its
// own, taken only where a limit could stop the stack.
// Mapped rather than allocated: a sanitizer's runtime unmaps the thread's
// alternate stack when the thread ends.
void alternatestack() {
  constexpr std::size_t size = std::size_t{1} << 14;
  void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return;
  stack_t alternate{};
  alternate.ss_sp = memory;
  alternate.ss_size = size;
  sigaltstack(&alternate, nullptr);
}

// The stack the parser needs at its nesting limit, with room to spare: a
// release build takes about 250 KB there, an unoptimised one several times
// that, one with the address sanitizer far more.
#if defined(BRELT_ASAN)
constexpr std::size_t stackneed = std::size_t{64} << 20;
#elif defined(__OPTIMIZE__)
constexpr std::size_t stackneed = std::size_t{1} << 20;
#else
constexpr std::size_t stackneed = std::size_t{4} << 20;
#endif

struct stackjob {
  int (*body)(void*);
  void* context;
  int status;
};

extern "C" void* runstackjob(void* argument) {
  auto* job = static_cast<stackjob*>(argument);
  alternatestack();
  char top;
  stackhigh = reinterpret_cast<std::uintptr_t>(&top);
  stacklow = stackhigh - stackneed;
  // Process-directed signals come to this thread alone (see withstack).
  const sigset_t ending = endingsignals();
  pthread_sigmask(SIG_UNBLOCK, &ending, nullptr);
  job->status = job->body(job->context);
  return nullptr;
}

}  // namespace

void catchstackoverflow() {
  struct sigaction fault{};
  fault.sa_sigaction = onsegmentationfault;
  fault.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&fault.sa_mask);
  sigaction(SIGSEGV, &fault, nullptr);
}

int withstack(int (*body)(void*), void* context) {
  char top;
  struct rlimit stack{};
  struct rlimit space{};
  getrlimit(RLIMIT_STACK, &stack);
  getrlimit(RLIMIT_AS, &space);
  if (stack.rlim_cur != RLIM_INFINITY && stack.rlim_cur < stackneed &&
      (stack.rlim_max == RLIM_INFINITY || stack.rlim_max >= stackneed)) {
    stack.rlim_cur = stackneed;  // the main stack grows as far as the limit says
    setrlimit(RLIMIT_STACK, &stack);
  }
  const bool roomy = stack.rlim_cur == RLIM_INFINITY || stack.rlim_cur >= stackneed;
  stackhigh = reinterpret_cast<std::uintptr_t>(&top);
  stacklow = stackhigh - (roomy ? stackneed : static_cast<std::size_t>(stack.rlim_cur));
  if (roomy && space.rlim_cur == RLIM_INFINITY) return body(context);
  if (!roomy) {
    // A stack of its own, on a thread that takes every signal meant for
    // the process: this one holds them from now on, to the end once the
    // worker is done.
    stackjob job{body, context, 1};
    pthread_attr_t attributes;
    pthread_t worker;
    if (pthread_attr_init(&attributes) == 0) {
      signalsheld held;
      const bool started = pthread_attr_setstacksize(&attributes, stackneed) == 0 &&
                           pthread_create(&worker, &attributes, runstackjob, &job) == 0;
      pthread_attr_destroy(&attributes);
      if (started) {
        pthread_join(worker, nullptr);
        held.forever();
        return job.status;
      }
    }
  }
  // Under an address-space limit the stack may fail to grow at any depth,
  // and reserving it whole would take the room the translation needs: the
  // stack here, and a clean end with the memory-failure message should it
  // run out (a fault just below it).
  alternatestack();
  return body(context);
}

}  // namespace brelt
