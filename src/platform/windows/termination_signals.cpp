// The termination requests on Windows: the console's control events (Ctrl+C, Ctrl+Break, the
// console window closed, the user logging off, the system shutting down) and the end of the
// session as a program with windows hears of it (WM_ENDSESSION, which Windows sends instead of
// the last two once a program has loaded user32.dll, as the window does). Each is only noted, so
// that the run ends cleanly at its next look, as it does for a signal on other systems.
//
// Windows ends the process once the handler of the last three returns: the handler waits for
// the run to be over (its outputs written) first, within the few seconds that Windows allows.
// The number received() gives is the console event's plus one (CTRL_C_EVENT is 0). Every one
// asks the program to end, as the window's close button does: the exit status is 0.

#include "platform/termination_signals.h"

#include <windows.h>

#include <atomic>
#include <thread>

#include "services/program_exit.h"

namespace tangleburr::hosts {
namespace {

std::atomic<int> noted{0};
std::atomic<bool> interruptEnds{false};
HANDLE runOver = nullptr;  // set once the TerminationSignals goes: the outputs are written

// What Windows waits for the handler of a close, log-off or shutdown before it ends the process
// itself (5 s for a console window closed); the run's end is waited for a little less.
constexpr DWORD kLongestWait = 4500;

std::atomic<void (*)()> wakeOnNote{nullptr};

void note(DWORD event) {
  int none = 0;
  noted.compare_exchange_strong(none, static_cast<int>(event) + 1);
  if (void (*const wake)() = wakeOnNote.load(); wake != nullptr) {
    wake();
  }
}

BOOL WINAPI onConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      if (!interruptEnds.load()) {
        return TRUE;  // the game has the keyboard: Ctrl+C is no request to end
      }
      note(event);
      return TRUE;
    case CTRL_BREAK_EVENT:
      note(event);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      note(event);
      WaitForSingleObject(runOver, kLongestWait);
      return TRUE;
    default:
      return FALSE;
  }
}

LRESULT CALLBACK onSessionMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_QUERYENDSESSION:
      return TRUE;  // the session may end; the run ends with it
    case WM_ENDSESSION:
      if (wParam != 0) {
        note((lParam & ENDSESSION_LOGOFF) != 0 ? CTRL_LOGOFF_EVENT : CTRL_SHUTDOWN_EVENT);
        WaitForSingleObject(runOver, kLongestWait);
      }
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

// A hidden top-level window on a thread of its own, which hears of the session's end while the
// game's thread is busy (a message-only window would not: the end is told to top-level ones).
class SessionWatch {
 public:
  SessionWatch() {
    HANDLE made = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = std::thread([this, made]() {
      const HINSTANCE instance = GetModuleHandleW(nullptr);
      WNDCLASSW type{};
      type.lpfnWndProc = onSessionMessage;
      type.hInstance = instance;
      type.lpszClassName = L"TangleburrSessionWatch";
      RegisterClassW(&type);
      window_ = CreateWindowExW(0, type.lpszClassName, L"", 0, 0, 0, 0, 0, nullptr, nullptr,
                                instance, nullptr);
      SetEvent(made);
      if (window_ == nullptr) {
        return;
      }
      MSG message;
      while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        DispatchMessageW(&message);
      }
    });
    WaitForSingleObject(made, INFINITE);
    CloseHandle(made);
  }
  ~SessionWatch() {
    if (window_ != nullptr) {
      PostMessageW(window_, WM_CLOSE, 0, 0);
    }
    thread_.join();
  }
  SessionWatch(const SessionWatch&) = delete;
  SessionWatch& operator=(const SessionWatch&) = delete;

 private:
  std::thread thread_;
  HWND window_ = nullptr;
};

}  // namespace

struct TerminationSignals::Previous {
  SessionWatch session;
};

TerminationSignals::TerminationSignals(Interrupt interrupt) {
  noted.store(0);
  interruptEnds.store(interrupt == Interrupt::ends);
  if (runOver == nullptr) {
    runOver = CreateEventW(nullptr, TRUE, FALSE, nullptr);  // kept: a handler may yet wait on it
  } else {
    ResetEvent(runOver);
  }
  SetConsoleCtrlHandler(onConsoleEvent, TRUE);
  previous_ = std::make_unique<Previous>();
}

TerminationSignals::~TerminationSignals() {
  SetEvent(runOver);  // a close or a log-off waiting for the run may now let Windows end it
  previous_.reset();
  SetConsoleCtrlHandler(onConsoleEvent, FALSE);
}

void TerminationSignals::setInterrupt(Interrupt interrupt) {
  interruptEnds.store(interrupt == Interrupt::ends);
}

int TerminationSignals::received() { return noted.load(); }

void TerminationSignals::setWake(void (*wake)()) { wakeOnNote.store(wake); }

void TerminationSignals::endProgramIfReceived() {
  if (const int event = received(); event != 0) {
    throw services::ProgramExit{exitStatus(event), services::ExitCause::terminated};
  }
}

int TerminationSignals::exitStatus(int /*event*/) { return 0; }

}  // namespace tangleburr::hosts
