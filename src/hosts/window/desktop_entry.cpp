#include "hosts/window/desktop_entry.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/session.h"
#include "app/stream_messages.h"
#include "hosts/window/window_host.h"
#include "live_host/board_submission.h"
#include "platform/termination_signals.h"
#include "platform/user_folders.h"
#include "player_files/best_scores_file.h"
#include "player_files/settings_file.h"
#include "records/clip.h"
#include "records/demo.h"
#include "records/screenshot_png.h"

namespace tangleburr::hosts {
namespace {

class DesktopSession final : public app::HostEntry {
 public:
  DesktopSession(const app::Options& options, TerminationSignals& signals, std::ostream& err)
      : options_(options),
        signals_(signals),
        err_(err),
        bestFolder_(userFolder(UserFolder::bestScores)) {}

  void whileWaiting() override { TerminationSignals::endProgramIfReceived(); }
  bool paced() const override { return true; }

  std::unique_ptr<services::Host> makeHost(const Start& start) override {
    // From the window on, the game has the keyboard and no break key.
    signals_.setInterrupt(TerminationSignals::Interrupt::ignored);
    DesktopSettings settings;
    settings.play = options_.play;
    settings.timeOfDay =
        start.race != nullptr ? std::optional(start.race->timeOfDay()) : options_.timeOfDay;
    settings.race = start.race;
    settings.watching = start.watching;
    settings.settingsFile = settingsFilePath();
    settings.board = options_.board;
    settings.player = options_.player;
    settings.note = [this](const std::string& line) { err_ << "tangleburr: " << line << "\n"; };
    settings.onServerLost = start.writeOutputsNow;
    if (!start.watching) {
      settings.onDemoDropped = [this](const std::string& path) { dropped_ = path; };
    }
    if (start.watching && bestFolder_) {
      settings.branchesOf = [this](const records::Demo& demo) { return branchesOf(demo); };
      settings.deleteBranch = [this](const std::string& path) {
        const std::string name = std::filesystem::path(path).filename().string();
        if (removeBranch(*bestFolder_, name, settings_note())) {
          settings_note()("deleted the branch " + path);
        }
      };
    }
    auto host = makeDesktopHost(settings);
    host_ = host.get();
    return host;
  }
  // Live play follows the trace for the snake's heading, which turning by two keys or one switch
  // turns from.
  bool followsTrace() const override { return !options_.playback; }
  void traced(std::string_view line) override {
    if (host_ != nullptr) {
      host_->heardTrace(line);
    }
  }
  void recording(records::DemoRecorder* recorder) override {
    if (host_ != nullptr) {
      host_->recordPaceTo(recorder);
    }
  }

  // Live play keeps the best scores under the user's data folder, each with its run's demo.
  bool keepsBestScores() const override { return !options_.playback && bestFolder_; }
  void gameEnded(int score, const records::Demo& runSoFar) override {
    const auto note = [this](const std::string& line) { err_ << "tangleburr: " << line << "\n"; };
    std::string demoText = records::formatDemo(runSoFar);
    const auto place = recordBestScore(*bestFolder_, score, demoText, note, std::time(nullptr));
    if (place) {
      note("a score of " + std::to_string(score) + " is number " + std::to_string(*place + 1) +
           " of the best, kept with its run in " + *bestFolder_);
    }
    if (host_ != nullptr) {
      host_->gameEnded(std::move(demoText), place.has_value());
    }
  }

  // A demo dropped on the window in live play, to be watched once the live run has ended.
  const std::optional<std::string>& dropped() const { return dropped_; }

  bool hasViewer() const override { return true; }
  services::ProgramExit watch(services::Host& host, records::Replay& replay) override {
    return static_cast<DesktopHost&>(host).watch(replay);
  }
  records::PassProgress* passProgress(services::Host& host) override {
    return &static_cast<DesktopHost&>(host).passProgress();
  }

  const records::Replay* replayTakenOver(services::Host& host) override {
    return static_cast<DesktopHost&>(host).replayTakenOver();
  }
  bool goLive(services::Host& host, std::uint32_t tick) override {
    settings_note()("playing on from tick " + std::to_string(tick) + " of the run watched");
    static_cast<DesktopHost&>(host).goLive();
    return true;
  }
  // A run taken over is kept beside the best scores, as a branch of the run it came from.
  void keepBranch(const records::Demo& watched, std::uint32_t partedAt, const records::Demo& branch,
                  int score, bool recorded) override {
    if (recorded || !bestFolder_) {
      return;
    }
    const auto note = [this](const std::string& line) { err_ << "tangleburr: " << line << "\n"; };
    if (const auto name =
            recordBranch(*bestFolder_, records::formatDemo(watched), partedAt,
                         records::formatDemo(branch), score, note, std::time(nullptr))) {
      note("the run taken over at tick " + std::to_string(partedAt) + " is kept in " +
           *bestFolder_ + "/" + *name);
    }
  }

  SettingsNote settings_note() {
    return [this](const std::string& line) { err_ << "tangleburr: " << line << "\n"; };
  }
  // The branches kept of the run `demo`, oldest first; the run's name is made only when there
  // are any at all (a long demo's text takes a while).
  std::vector<BranchListed> branchesOf(const records::Demo& demo) {
    std::vector<BranchListed> listed;
    if (readBranches(*bestFolder_, settings_note()).empty()) {
      return listed;
    }
    for (const Branch& branch :
         readBranches(*bestFolder_, settings_note(), records::formatDemo(demo))) {
      listed.push_back({branch.tick, branch.score, branch.date,
                        (std::filesystem::path(*bestFolder_) / branch.demo).string()});
    }
    return listed;
  }

  std::optional<int> watchedDemoEnded(services::Host& host) override {
    return static_cast<DesktopHost&>(host).showUntilKeyOrClose();  // its last picture stays
  }

 private:
  const app::Options& options_;
  TerminationSignals& signals_;
  std::ostream& err_;
  std::optional<std::string> dropped_;
  std::optional<std::string> bestFolder_;
  DesktopHost* host_ = nullptr;  // made by makeHost, alive while the run goes on
};

}  // namespace

int runDesktop(const app::Options& options, app::RunFiles& files, std::ostream& err) {
  std::string problem;
  if (options.board && !options.board->empty() && !parseBoardAddress(*options.board, &problem)) {
    throw app::UsageError("--board " + problem);
  }
  if (options.player && (options.player->size() > 32 ||
                         std::any_of(options.player->begin(), options.player->end(), [](char c) {
                           return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
                         }))) {
    throw app::UsageError("--player takes a name of at most 32 bytes without control characters");
  }
  // Ctrl+C ends a wait for a file before the window opens, as on a terminal; the window then
  // ignores it.
  TerminationSignals signals(TerminationSignals::Interrupt::ends);
  DesktopSession session(options, signals, err);
  auto display = std::make_unique<services::DisplayState>();
  app::StreamMessages messages(err);
  const int status = app::playSession(options, files, session, *display, messages,
                                      records::encodeScreenPng, records::availableClipEncoder());
  if (!session.dropped() || status != 0) {
    return status;
  }
  // A demo dropped on the window in live play: the live run is over and its files written; the
  // dropped demo is watched in a window of its own, with no files of its own.
  app::Options watching;
  watching.playback = *session.dropped();
  watching.play = options.play;
  DesktopSession viewer(watching, signals, err);
  auto shown = std::make_unique<services::DisplayState>();
  return app::playSession(watching, files, viewer, *shown, messages, records::encodeScreenPng,
                          records::availableClipEncoder());
}

}  // namespace tangleburr::hosts
