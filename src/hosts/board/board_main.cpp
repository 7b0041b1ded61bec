// tangleburr-board: the score board's server, and its offline jobs (--reverify, --import).

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/options.h"
#include "hosts/board/board.h"
#include "hosts/board/run_store.h"
#include "platform/posix/listen_queue.h"
#include "platform/termination_signals.h"
#include "records/demo.h"

namespace tangleburr::board {
namespace {

// cpp-httplib's server, with its listening socket shown: Debian's build listens with a queue of
// 5 connections, which a burst of clients overflows (the kernel then resets them), and shares its
// port with any other that asks (SO_REUSEPORT): both are set again in serve().
class HttpServer final : public httplib::Server {
 public:
  // The listening socket is a protected member of httplib::Server, so only a subclass can read it.
  // It holds a usable descriptor only after a successful bind, which is why serve() asks for it
  // after bind_to_port.
  int listeningSocket() const { return static_cast<int>(svr_sock_.load()); }
};

// The board's command line, one row an option: what it takes and what --help says of it.
struct BoardOption {
  const char* name;
  const char* value;  // nullptr: a switch
  const char* help;
};
// Both the help text and the parser read this table. A new option needs a row here and a branch in
// parse(): a row alone would be accepted and then do nothing. The defaults are written out by hand
// in the help, so a change in Settings or BoardLimits must be made here too.
constexpr BoardOption kOptions[] = {
    {"--listen", "HOST:PORT", "serve on this address (default 127.0.0.1:8080)"},
    {"--database", "sqlite:PATH|postgresql://...",
     "where the runs are kept (default sqlite:board.db)"},
    {"--key", "FILE",
     "the board's signing key, made there if missing (default: the SQLite file "
     "with .key, else board.key)"},
    {"--admin-token-file", "FILE",
     "the token that may hide runs (else TANGLEBURR_BOARD_ADMIN_TOKEN; none: nobody may)"},
    {"--workers", "N", "replays at once (default: one per processor)"},
    {"--threads", "N", "connections served at once (default 128)"},
    {"--rate", "N", "submissions per address per minute, 0 for no limit (default 60)"},
    {"--max-submission", "BYTES", "the largest demo or link accepted (default 1048576)"},
    {"--max-demo", "BYTES", "the largest demo a link may inflate to (default 4194304)"},
    {"--max-ticks", "N", "the most ticks one replay may play (default 10000000)"},
    {"--max-replay-ms", "MS", "the longest one replay may take (default 10000)"},
    {"--reverify", nullptr,
     "replay every stored run with this build and list those whose verdict changed; status 1 "
     "if any did"},
    {"--import", "FOLDER", "store each FOLDER/*.demo with the verdict of its '# verdict' line"},
    {"--public-key", nullptr, "print the board's public key and exit"},
    {"--help", nullptr, "print this and exit"},
    {"--version", nullptr, "print the version and exit"},
};

// What the command line asks for, starting from the defaults. An empty `import` means no import,
// and an empty `key` is replaced at the end of parse().
struct Settings {
  std::string listen = "127.0.0.1:8080";
  std::string database = "sqlite:board.db";
  std::string key;
  std::string adminTokenFile;
  int threads = 128;
  bool reverify = false;
  bool publicKey = false;
  std::string import;
  BoardLimits limits;
};

// A mistake in the command line, kept apart from other failures so that main() can point to --help
// and end with status 2 instead of 1.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the whole of `text` as a decimal number within [least, most], both ends allowed.
// from_chars takes no leading space or plus sign and reports overflow as a problem; the check on
// `end` refuses trailing characters, so "12x" fails although 12 was read.
long long number(const std::string& option, const std::string& text, long long least,
                 long long most) {
  long long value = 0;
  const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (problem != std::errc{} || end != text.data() + text.size() || value < least || value > most) {
    throw UsageError(option + " takes a whole number from " + std::to_string(least) + " to " +
                     std::to_string(most) + ", not '" + text + "'");
  }
  return value;
}

std::string helpText() {
  std::string text =
      "Usage: tangleburr-board [OPTION]...\n"
      "The TANGLEBURR score board: every run submitted is replayed, signed and kept.\n\n";
  for (const BoardOption& option : kOptions) {
    std::string left = std::string("  ") + option.name + (option.value ? " " : "") +
                       (option.value ? option.value : "");
    text += left + "\n      " + option.help + "\n";
  }
  return text;
}

// Looks each argument up in kOptions, takes its value if the row has one, then sets the matching
// field. An option given twice keeps its last value. `done` is set when the answer was already
// printed and main() has nothing more to run.
Settings parse(const std::vector<std::string>& arguments, bool& done) {
  Settings settings;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const auto* option = std::find_if(std::begin(kOptions), std::end(kOptions),
                                      [&](const BoardOption& o) { return argument == o.name; });
    if (option == std::end(kOptions)) {
      throw UsageError("unknown option '" + argument + "'");
    }
    std::string value;
    // A value is whatever argument comes next, even one that begins with dashes: "--key --help"
    // names a key file called "--help". The ++i keeps the loop from reading the value as an
    // option.
    if (option->value != nullptr) {
      if (i + 1 == arguments.size()) {
        throw UsageError(argument + " takes " + option->value);
      }
      value = arguments[++i];
    }
    // A std::string, so that the comparisons below are of text and not of pointers.
    const std::string name = option->name;
    if (name == "--help") {
      std::cout << helpText();
      done = true;
    } else if (name == "--version") {
      std::cout << "tangleburr-board " << app::versionText().substr(11);
      done = true;
    } else if (name == "--listen") {
      settings.listen = value;
    } else if (name == "--database") {
      settings.database = value;
    } else if (name == "--key") {
      settings.key = value;
    } else if (name == "--admin-token-file") {
      settings.adminTokenFile = value;
    } else if (name == "--workers") {
      settings.limits.workers = static_cast<int>(number(name, value, 1, 1024));
    } else if (name == "--threads") {
      settings.threads = static_cast<int>(number(name, value, 1, 4096));
    } else if (name == "--rate") {
      settings.limits.perAddressPerMinute = static_cast<int>(number(name, value, 0, 1'000'000));
    } else if (name == "--max-submission") {
      // From 64 bytes to 64 << 20 = 67108864. The shift is done in 64 bits to match the type that
      // number() works in.
      settings.limits.submissionBytes =
          static_cast<std::size_t>(number(name, value, 64, std::int64_t{64} << 20));
    } else if (name == "--max-demo") {
      settings.limits.demoBytes =
          static_cast<std::size_t>(number(name, value, 64, std::int64_t{64} << 20));
    } else if (name == "--max-ticks") {
      // The upper bound is the largest signed 32-bit value, so the cast to an unsigned 32-bit
      // count loses nothing.
      settings.limits.replay.ticks = static_cast<std::uint32_t>(number(name, value, 1, 2147483647));
    } else if (name == "--max-replay-ms") {
      settings.limits.replay.time = std::chrono::milliseconds(number(name, value, 1, 3'600'000));
    } else if (name == "--reverify") {
      settings.reverify = true;
    } else if (name == "--import") {
      settings.import = value;
    } else if (name == "--public-key") {
      settings.publicKey = true;
    }
  }
  // Done after the loop because --database may come before or after the other options. "sqlite:"
  // is 7 characters, so "sqlite:board.db" gives the key file "board.db.key".
  if (settings.key.empty()) {
    settings.key = settings.database.starts_with("sqlite:") ? settings.database.substr(7) + ".key"
                                                            : "board.key";
  }
  return settings;
}

// Reads a file whole into memory, in binary mode so that line ends arrive as they are stored. An
// empty file gives an empty string; one that cannot be opened throws.
std::string readSmallFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    throw std::runtime_error("cannot read " + path);
  }
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The admin token, from its file or the environment, never the command line (where every user
// of the machine could read it).
std::string adminToken(const Settings& settings) {
  std::string token;
  // A named file wins over the environment, and if it cannot be read the exception ends the start
  // instead of falling back to the variable.
  if (!settings.adminTokenFile.empty()) {
    token = readSmallFile(settings.adminTokenFile);
  } else if (const char* text = std::getenv("TANGLEBURR_BOARD_ADMIN_TOKEN")) {
    token = text;
  }
  // Editors and echo end a file with a newline, which an Authorization header cannot carry:
  // "abc\r\n" becomes "abc". A file of nothing but line ends gives an empty token, and serve()
  // then lets nobody hide runs.
  while (!token.empty() && (token.back() == '\n' || token.back() == '\r')) {
    token.pop_back();
  }
  return token;
}

// Replays each stored demo and compares the new verdict with the stored one, both without their
// build. It uses the replay limits of this command line, so limits tighter than those a run was
// accepted under can by themselves change the outcome. Nothing is written to the store.
int reverify(RunStore& store, const Settings& settings, const std::string& build) {
  int changed = 0;
  std::int64_t checked = 0;
  store.forEach([&](const StoredRun& run) {
    ++checked;
    std::string now;
    try {
      now = records::formatVerdict(
          records::verifyRun(records::parseDemo(run.demo, "run " + std::to_string(run.id)),
                             settings.limits.replay),
          build);
    } catch (const std::exception& failure) {
      // A demo that no longer parses or verifies must not stop the pass over the rest. The refusal
      // takes the place of the verdict, so it is compared and listed like one.
      now = std::string("(refused: ") + failure.what() + ")";
    }
    if (withoutBuild(now) != withoutBuild(run.verdict)) {
      ++changed;
      std::cout << "run " << run.id << ": the verdict changed\n  was: " << withoutBuild(run.verdict)
                << "\n  now: " << withoutBuild(now) << "\n";
    }
  });
  std::cout << checked << " runs replayed, " << changed << " verdicts changed\n";
  return changed == 0 ? 0 : 1;
}

// A whole number field of a verdict's top level ("best", "ticks": those after its games).
std::optional<long long> wholeField(const std::string& verdict, const std::string& name) {
  // Starting after the first "]," skips fields of the same name inside the games; without that
  // mark the search starts at the beginning. In `],"best":120,"ticks":900` the key `"best":` is
  // found, and the digits are read from just behind its colon up to the comma, giving 120.
  const std::size_t games = verdict.find("],");
  const std::string key = "\"" + name + "\":";
  const std::size_t at = verdict.find(key, games == std::string::npos ? 0 : games);
  if (at == std::string::npos) {
    return std::nullopt;
  }
  long long value = 0;
  const char* from = verdict.data() + at + key.size();
  const auto [end, problem] = std::from_chars(from, verdict.data() + verdict.size(), value);
  return problem == std::errc{} && end != from ? std::optional(value) : std::nullopt;
}

// Stores demos with the verdicts they carry, without replaying them. Files are added one by one,
// so a bad file ends the import with an exception after the earlier ones were handed to the store.
int import(RunStore& store, const Settings& settings) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(settings.import)) {
    if (entry.path().extension() == ".demo") {
      files.push_back(entry.path());
    }
  }
  // Directory order is unspecified; sorting makes the runs go in by file name, the same way each
  // time.
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    NewRun run;
    run.demo = readSmallFile(file.string());
    // Its last verdict line: a demo that was verified again carries every verdict it got.
    const std::string mark = "\n# verdict ";
    // The mark begins with a newline, so it matches only at the start of a line and never on the
    // very first one.
    const std::size_t at = run.demo.rfind(mark);
    if (at == std::string::npos) {
      throw std::runtime_error(file.string() + " has no '# verdict' line");
    }
    run.verdict = run.demo.substr(at + mark.size());
    // If the verdict is the file's last line and has no newline, find gives npos and substr keeps
    // all of it.
    run.verdict = run.verdict.substr(0, run.verdict.find('\n'));
    const auto best = wholeField(run.verdict, "best");
    const auto ticks = wholeField(run.verdict, "ticks");
    if (!best || !ticks) {
      throw std::runtime_error(file.string() +
                               ": its '# verdict' line gives no best score and "
                               "ticks");
    }
    run.best = static_cast<int>(*best);
    run.ticks = static_cast<std::uint32_t>(*ticks);
    // Parsed before the add, both to learn the category from how it was played and to let a demo
    // that does not parse throw before it is stored.
    const records::Demo demo = records::parseDemo(run.demo, file.string());
    run.player = file.stem().string();
    run.address = "import";
    run.submitted = utcTime(std::chrono::system_clock::now());
    run.category = Board::category(demo.playedWith);
    store.add(run);
  }
  std::cout << files.size() << " runs imported\n";
  return 0;
}

int serve(Board& board, const Settings& settings, const std::string& token) {
  // The last colon splits host from port, since an IPv6 address has colons of its own:
  // "[::1]:8080" gives the host "[::1]", which loses its brackets below, and the port 8080.
  const std::size_t colon = settings.listen.rfind(':');
  if (colon == std::string::npos) {
    throw UsageError("--listen takes HOST:PORT, not '" + settings.listen + "'");
  }
  std::string host = settings.listen.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  const int port =
      static_cast<int>(number("--listen's port", settings.listen.substr(colon + 1), 0, 65535));

  HttpServer server;
  server.set_socket_options(
      [](socket_t socket) { hosts::setExclusiveListenOptions(static_cast<int>(socket)); });
  const int threads = settings.threads;
  // httplib calls this when it starts to listen and deletes the queue itself afterwards, hence the
  // bare new.
  server.new_task_queue = [threads]() {
    return new httplib::ThreadPool(static_cast<std::size_t>(threads));
  };
  // httplib answers a larger body with 413 before any handler sees it; the error handler below
  // supplies the text.
  server.set_payload_max_length(settings.limits.submissionBytes);
  server.set_read_timeout(10, 0);
  server.set_write_timeout(10, 0);
  server.set_keep_alive_max_count(1000);
  // The handlers below hold `send`, `board` and `token` by reference. That works because they run
  // only inside listen_after_bind, which returns before this function's locals go away.
  const auto send = [](httplib::Response& response, const Reply& reply) {
    response.status = reply.status;
    response.set_content(reply.body, reply.type.c_str());
    response.set_header("Cache-Control", "no-store");
    response.set_header("X-Content-Type-Options", "nosniff");
  };
  // The API answers pages of any origin (a copy of the game's page submits from its own
  // address): it keeps no cookies and asks for no credentials, so any page may read what any
  // client may. Only the plain requests are let through: hiding a run needs the Authorization
  // header, which no page is allowed to send. The board's own page is not shared.
  server.set_post_routing_handler([](const httplib::Request& request, httplib::Response& response) {
    if (request.path.starts_with("/api/")) {
      response.set_header("Access-Control-Allow-Origin", "*");
    }
  });
  // Browsers ask with OPTIONS before a cross-origin request that is not a plain one. The answer
  // has no body, and 86400 seconds lets them remember it for up to a day.
  server.Options(R"(/api/.*)", [](const httplib::Request&, httplib::Response& response) {
    response.status = 204;
    response.set_header("Access-Control-Allow-Methods", "GET, POST");
    response.set_header("Access-Control-Allow-Headers", "Content-Type");
    response.set_header("Access-Control-Max-Age", "86400");
  });
  // The route patterns admit 1 to 18 digits, and the largest such number, 999999999999999999, fits
  // in 64 bits. The reference binds to a temporary string made from the match and keeps it alive
  // until the lambda returns.
  const auto idOf = [](const httplib::Request& request) -> std::int64_t {
    std::int64_t id = 0;
    const std::string& text = request.matches[1];
    const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), id);
    return problem == std::errc{} && end == text.data() + text.size() ? id : -1;
  };
  server.Post("/api/runs", [&](const httplib::Request& request, httplib::Response& response) {
    send(response,
         board.submit(request.body, request.get_param_value("player"), request.remote_addr));
  });
  server.Get(R"(/api/runs/(\d{1,18}))",
             [&](const httplib::Request& request, httplib::Response& response) {
               send(response, board.run(idOf(request)));
             });
  server.Post(R"(/api/runs/(\d{1,18})/hide)", [&](const httplib::Request& request,
                                                  httplib::Response& response) {
    const std::string given = request.get_header_value("Authorization");
    const std::string wanted = "Bearer " + token;
    // The test for an empty token comes first because `wanted` would otherwise be just "Bearer ",
    // which a header without any token could equal.
    const bool allowed =
        !token.empty() && given.size() == wanted.size() && records::sameSecret(given, wanted);
    send(response, allowed ? board.hide(idOf(request)) : Reply{403, "{\"error\":\"not allowed\"}"});
  });
  server.Get("/api/board", [&](const httplib::Request& request, httplib::Response& response) {
    int limit = 100;
    if (request.has_param("limit")) {
      const std::string text = request.get_param_value("limit");
      const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), limit);
      // An absent limit means 100, but a present one must be a whole number in range: "", "0",
      // "5x" and "1001" are all answered with 400.
      if (problem != std::errc{} || end != text.data() + text.size() || limit < 1 || limit > 1000) {
        send(response, {400, "{\"error\":\"limit takes 1 to 1000\"}"});
        return;
      }
    }
    send(response, board.board(request.get_param_value("category"), limit));
  });
  server.Get("/api/daily", [&](const httplib::Request&, httplib::Response& response) {
    send(response, board.daily());
  });
  server.Get("/api/key", [&](const httplib::Request&, httplib::Response& response) {
    send(response, {200, "{\"public_key\":\"" + board.key().publicKeyHex() + "\"}"});
  });
  server.Get("/", [&](const httplib::Request&, httplib::Response& response) {
    send(response, board.page());
  });
  // httplib calls this for every error status, including those set by the handlers above. Only an
  // empty body is filled in, so a Reply that explains its own error goes out unchanged.
  server.set_error_handler([&](const httplib::Request&, httplib::Response& response) {
    if (response.body.empty()) {
      const std::string what = response.status == 413   ? "the submission is too large"
                               : response.status == 404 ? "no such page"
                                                        : "bad request";
      send(response, {response.status, "{\"error\":\"" + what + "\"}"});
    }
  });

  // Binding and serving are separate steps because the queue can be widened only on a socket that
  // exists, and because listen_after_bind blocks until the server stops.
  if (!server.bind_to_port(host.c_str(), port) ||
      !hosts::widenListenQueue(server.listeningSocket(), 4096)) {
    std::cerr << "tangleburr-board: cannot listen on " << settings.listen << "\n";
    return 1;
  }
  // The address goes out once the port is open, so that whoever started the board may connect.
  std::cout << "tangleburr-board: serving http://" << settings.listen << "/ with "
            << settings.database.substr(0, settings.database.find(':')) << ", public key "
            << board.key().publicKeyHex() << std::endl;
  std::atomic<bool> serving{true};
  // listen_after_bind occupies this thread, so another one polls for a signal every 50 ms and
  // stops the server from ordinary code, not from within a signal handler.
  std::thread stopper([&server, &serving]() {
    while (serving && hosts::TerminationSignals::received() == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    server.stop();
  });
  const bool listened = server.listen_after_bind();
  // If listening ended without a signal, this flag is what lets the stopper leave its loop;
  // without it the join would wait until a signal came.
  serving = false;
  stopper.join();
  // A stop by signal is a normal end and gives status 0, whatever listen_after_bind returned.
  return listened || hosts::TerminationSignals::received() != 0 ? 0 : 1;
}

}  // namespace
}  // namespace tangleburr::board

int main(int argc, char** argv) {
  namespace board = tangleburr::board;
  const tangleburr::hosts::TerminationSignals signals(
      tangleburr::hosts::TerminationSignals::Interrupt::ends);
  try {
    bool done = false;
    const board::Settings settings =
        board::parse(std::vector<std::string>(argv + 1, argv + argc), done);
    // Checked before the key and the database are opened, so --help and --version leave no files
    // behind.
    if (done) {
      return 0;
    }
    const std::string build =
        tangleburr::app::versionText().substr(0, tangleburr::app::versionText().size() - 1);
    // Opened ahead of the jobs, since --public-key needs it but not the database. It is not const
    // because the Board takes it over by move.
    auto key = tangleburr::records::BoardKey::openOrMake(settings.key);
    if (settings.publicKey) {
      std::cout << key.publicKeyHex() << "\n";
      return 0;
    }
    auto store = board::openRunStore(settings.database);
    // With both --reverify and --import given, only the replay is done.
    if (settings.reverify) {
      return board::reverify(*store, settings, build);
    }
    if (!settings.import.empty()) {
      return board::import(*store, settings);
    }
    // The Board keeps a reference to the store, so the store is declared first and destroyed last.
    board::Board served(*store, std::move(key), settings.limits, build);
    // UsageError is also a std::exception, so its handler has to stand before the general one. It
    // catches a bad --listen from serve() as well.
    return board::serve(served, settings, board::adminToken(settings));
  } catch (const board::UsageError& usage) {
    std::cerr << "tangleburr-board: " << usage.what()
              << " (tangleburr-board --help lists the options)\n";
    return 2;
  } catch (const std::exception& failure) {
    std::cerr << "tangleburr-board: " << failure.what() << "\n";
    return 1;
  }
}
