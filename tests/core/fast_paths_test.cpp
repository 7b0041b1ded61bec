// Every kernel table (services/kernels.h) that this processor runs, held against the portable
// one: whole programs with their traces (every CRC the build has among them), whole ticks over
// many seeds, snake lengths and keys, and the kernels alone over odd inputs (fractions, points
// off the screen, NaN, points left out); and the body tables over random shifts.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "records/crc32.h"
#include "records/trace.h"
#include "scripted_host.h"

namespace tangleburr::coretest {
namespace {

using game::GameState;
using services::Kernels;
using services::KernelsInUse;

const Kernels& portableTable() { return *services::kernelsNamed("portable"); }

// The tables this processor runs besides the portable one.
std::vector<const Kernels*> fastTables() {
  std::vector<const Kernels*> tables;
  for (const Kernels& table : services::kernelTables()) {
    if (table.name != "portable" && services::processorRuns(table)) {
      tables.push_back(&table);
    }
  }
  return tables;
}

// One run's record and the services over it.
struct World {
  ScriptedHost host;
  services::DisplayState display;
  services::Services services{host, display};
  GameState state;
};

template <typename T>
bool sameBits(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

bool sameBody(const game::BodyTable& a, const game::BodyTable& b) {
  return std::memcmp(a.data(), b.data(), sizeof(float) * game::kBodyCapacity) == 0;
}

// Everything the two runs could differ in, compared bit for bit (NaN included); the first
// difference is named.
std::string difference(const World& fast, const World& plain) {
  const GameState& a = fast.state;
  const GameState& b = plain.state;
  if (!sameBody(a.bodyX, b.bodyX)) {
    return "bodyX";
  }
  if (!sameBody(a.bodyY, b.bodyY)) {
    return "bodyY";
  }
  if (!sameBits(a.foodSprite, b.foodSprite) || !sameBits(a.obstacleSprite, b.obstacleSprite) ||
      !sameBits(a.obstacleX, b.obstacleX) || !sameBits(a.obstacleY, b.obstacleY)) {
    return "sprites or obstacles";
  }
  const float scalarsA[] = {a.tailIndex, a.direction, a.score,   a.alive,
                            a.foodX,     a.foodY,     a.scanCode};
  const float scalarsB[] = {b.tailIndex, b.direction, b.score,   b.alive,
                            b.foodX,     b.foodY,     b.scanCode};
  if (!sameBits(scalarsA, scalarsB)) {
    return "tailIndex, direction, score, alive, food or scanCode";
  }
  if (fast.display.screenPixels != plain.display.screenPixels) {
    for (std::size_t k = 0; k < fast.display.screenPixels.size(); ++k) {
      if (fast.display.screenPixels[k] != plain.display.screenPixels[k]) {
        return "pixel (" + std::to_string(k % 320) + ", " + std::to_string(k / 320) + ")";
      }
    }
  }
  if (fast.display.cursorRow != plain.display.cursorRow ||
      fast.display.cursorColumn != plain.display.cursorColumn ||
      fast.display.textColour != plain.display.textColour ||
      fast.display.screenMode != plain.display.screenMode) {
    return "cursor, text colour or screen mode";
  }
  if (fast.services.randomState != plain.services.randomState) {
    return "random state";
  }
  const services::KeyboardState& ka = fast.services.keyboard;
  const services::KeyboardState& kb = plain.services.keyboard;
  if (ka.latch != kb.latch || ka.buffer != kb.buffer || ka.bufferStart != kb.bufferStart ||
      ka.bufferCount != kb.bufferCount) {
    return "keyboard";
  }
  return {};
}

// A game in play with a snake of tailIndex + 1 points: the head at (head, 100) heading right, the
// body back and forth over rows 100 and up (each row from x 40 to head), then entries still to
// be filled, (0, 0), for the last `pending` of them.
void laySnake(World& world, std::uint32_t seed, int tailIndex, int pending, int head = 200) {
  services::Services& services = world.services;
  GameState& state = world.state;
  services::setScreenMode(services, services::kGraphicsMode);
  services::seedRandom(services, seed);
  game::loadSprites(state);
  game::resetGame(state);
  game::placeFoodAndObstacles(state, services);
  state.tailIndex = static_cast<float>(tailIndex);
  int x = head;
  int y = 100;
  int step = -1;
  for (int i = 0; i <= tailIndex; ++i) {
    const bool filled = i <= tailIndex - pending;
    state.bodyX[static_cast<std::size_t>(i)] = filled ? static_cast<float>(x) : 0;
    state.bodyY[static_cast<std::size_t>(i)] = filled ? static_cast<float>(y) : 0;
    if ((step < 0 && x == 40) || (step > 0 && x == head)) {
      --y;
      step = -step;
    } else {
      x += step;
    }
  }
  services::clearScreen(services);
  game::drawObstacles(state, services);
}

// Plays both worlds tick for tick, the fast one under `table` and the other under the portable
// table, the same key (or none) arriving before each tick; every `feedEvery` ticks the food is
// put where the head will be, so that the snake eats and grows. Stops at the first difference.
void playSideBySide(const Kernels& table, World& fast, World& plain, int ticks,
                    std::uint32_t keySeed, int feedEvery, const std::string& name) {
  std::mt19937 keys(keySeed);
  constexpr std::uint8_t kBytes[] = {72, 77, 80, 75, 72, 77, 80, 75, 200, 205, 57, 224};
  for (int tick = 1; tick <= ticks; ++tick) {
    if (keys() % 4 == 0) {
      const std::uint8_t byte = kBytes[keys() % std::size(kBytes)];
      fast.host.arrived.push_back(byte);
      plain.host.arrived.push_back(byte);
    }
    if (feedEvery > 0 && tick % feedEvery == 0) {
      for (World* world : {&fast, &plain}) {
        world->state.foodX = world->state.bodyX[0] - 5;
        world->state.foodY = world->state.bodyY[0] - 5;
      }
    }
    {
      const KernelsInUse use(table);
      game::runTick(fast.state, fast.services);
    }
    {
      const KernelsInUse use(portableTable());
      game::runTick(plain.state, plain.services);
    }
    const std::string different = difference(fast, plain);
    ASSERT_EQ(different, "") << name << ", tick " << tick;
  }
}

TEST(FastPaths, WholeTicksMatchThePortableOnesAtEveryLength) {
  // Runs go on after the snake dies (runTick does not look at alive): heads leave the
  // playfield and the screen, bodies cross themselves, the food is eaten and placed again.
  struct Case {
    int tailIndex;
    int pending;  // entries still to be filled
    int ticks;
    int feedEvery;  // 0: never
  };
  const Case cases[] = {
      {19, 0, 3000, 0},    {19, 0, 3000, 37},   {20, 3, 500, 0},    {39, 20, 800, 11},
      {100, 0, 1500, 0},   {499, 7, 1500, 29},  {999, 0, 1200, 0},  {1000, 0, 1200, 0},
      {1001, 20, 1200, 5}, {1500, 0, 1200, 40}, {1999, 0, 1000, 3}, {2000, 0, 6000, 0},
      {2000, 0, 1500, 7},  {2000, 20, 600, 0},
  };
  for (const Kernels* table : fastTables()) {
    std::uint32_t seed = 1;
    for (const Case& c : cases) {
      for (int repeat = 0; repeat < 2; ++repeat, ++seed) {
        auto fast = std::make_unique<World>();
        auto plain = std::make_unique<World>();
        {
          const KernelsInUse use(*table);
          laySnake(*fast, 40000 + seed * 977, c.tailIndex, c.pending);
        }
        {
          const KernelsInUse use(portableTable());
          laySnake(*plain, 40000 + seed * 977, c.tailIndex, c.pending);
        }
        const std::string name = std::string(table->name) + ", tail index " +
                                 std::to_string(c.tailIndex) + ", seed " + std::to_string(seed);
        ASSERT_EQ(difference(*fast, *plain), "") << name << " before the first tick";
        playSideBySide(*table, *fast, *plain, c.ticks, seed, c.feedEvery, name);
      }
    }
  }
}

// A whole program under the table in use, from its start until the keys run out: `games` games,
// each started with Space and, after game over, left with Escape. In play, for up to `longest`
// ticks a game (then the snake runs into a wall), a driver steers: with `feedEvery` 0 it turns
// away from the walls and now and then at random; otherwise it sweeps the playfield row after
// row, four rows apart, with the obstacles moved off the playfield, and every `feedEvery` ticks
// puts the food under the head, so that the snake grows to full length and lives on. Returns the
// trace.
std::string playProgram(World& world, std::uint32_t seed, int games, int longest, int feedEvery) {
  constexpr std::uint8_t kUp = 72;
  constexpr std::uint8_t kRight = 77;
  constexpr std::uint8_t kDown = 80;
  constexpr std::uint8_t kLeft = 75;
  world.host.clock = 30000.0F + static_cast<float>(seed) * 1234.5F;
  for (int game = 0; game < games; ++game) {
    world.host.typed.insert(world.host.typed.end(), {57, 1});
  }
  std::mt19937 keys(seed);
  int tickInGame = 0;
  int downwards = 0;  // ticks since the sweep turned down or up
  bool sweepDown = true;
  world.host.onWait = [&] {
    tickInGame = 0;
    sweepDown = true;
    if (feedEvery > 0) {
      // Out of the sweep's way: the corner of the screen, off the playfield.
      world.state.obstacleX.fill(0);
      world.state.obstacleY.fill(0);
    }
  };
  world.host.onPause = [&] {
    const GameState& state = world.state;
    ++tickInGame;
    const float x = state.bodyX[0];
    const float y = state.bodyY[0];
    const bool across = state.direction == game::kLeft || state.direction == game::kRight;
    std::uint8_t arrow = 0;
    if (tickInGame >= longest) {
      arrow = 0;
    } else if (feedEvery == 0) {
      if (x < 40 || x > 280 || y < 40 || y > 160) {
        arrow = across ? (y > 100 ? kUp : kDown) : (x > 160 ? kLeft : kRight);
      } else if (keys() % 9 == 0) {
        arrow = std::array<std::uint8_t, 4>{kUp, kRight, kDown, kLeft}[keys() % 4];
      }
    } else if (across && (x >= 278 || x <= 42)) {
      if ((sweepDown && y >= 156) || (!sweepDown && y <= 44)) {
        sweepDown = !sweepDown;
      }
      arrow = sweepDown ? kDown : kUp;
      downwards = 0;
    } else if (!across && ++downwards == 4) {
      arrow = x > 160 ? kLeft : kRight;
    }
    if (arrow != 0) {
      world.host.arrived.push_back(arrow);
    }
    if (feedEvery > 0 && tickInGame % feedEvery == 0) {
      world.state.foodX = x - 5;
      world.state.foodY = y - 5;
    }
  };
  std::string trace;
  records::TraceWriter writer(trace);
  EXPECT_THROW(game::runProgram(world.state, world.services, &writer), services::ProgramExit);
  return trace;
}

// The first line where two traces differ.
std::string firstDifferentLine(const std::string& expected, const std::string& actual) {
  std::size_t line = 1;
  for (std::size_t k = 0; k < std::min(expected.size(), actual.size()); ++k) {
    if (expected[k] != actual[k]) {
      const std::size_t start = expected.rfind('\n', k) + 1;
      return "line " + std::to_string(line) + ": expected \"" +
             expected.substr(start, expected.find('\n', k) - start) + "\"";
    }
    line += expected[k] == '\n' ? 1U : 0U;
  }
  return expected.size() == actual.size() ? "none" : "line " + std::to_string(line) + " (length)";
}

TEST(FastPaths, WholeProgramsGiveThePortableTraceUnderEveryTable) {
  // Every table this processor runs, and the baseline one with every CRC the build has (the
  // folded one only where the processor runs it), against the portable table: traces, the last
  // screen and the generator's state.
  std::vector<Kernels> tables;
  for (const Kernels* table : fastTables()) {
    tables.push_back(*table);
  }
  for (const services::Crc crc : {services::Crc::portable, services::Crc::zlib,
                                  services::Crc::libdeflate, services::Crc::folded}) {
    Kernels table = *services::kernelsNamed("baseline");
    const bool own = table.crc == crc;
    table.crc = crc;
    table.needsVpclmulqdq = crc == services::Crc::folded;
    if (!own && records::crcBuilt(crc) && services::processorRuns(table)) {
      tables.push_back(table);
    }
  }
  struct Run {
    int games;
    int longest;
    int feedEvery;
  };
  const Run runs[] = {{6, 400, 0}, {2, 1500, 6}, {1, 4000, 2}};
  std::uint32_t seed = 0;
  for (const Run& run : runs) {
    for (int repeat = 0; repeat < 2; ++repeat, ++seed) {
      auto portable = std::make_unique<World>();
      std::string expected;
      {
        const KernelsInUse use(portableTable());
        expected = playProgram(*portable, seed, run.games, run.longest, run.feedEvery);
      }
      ASSERT_GT(std::count(expected.begin(), expected.end(), '\n'), run.games * 50);
      for (const Kernels& table : tables) {
        auto fast = std::make_unique<World>();
        std::string trace;
        {
          const KernelsInUse use(table);
          trace = playProgram(*fast, seed, run.games, run.longest, run.feedEvery);
        }
        const char* const crcNames[] = {"portable", "zlib", "libdeflate", "folded"};
        const std::string name = std::string(table.name) + " with the " +
                                 crcNames[static_cast<int>(table.crc)] + " CRC, seed " +
                                 std::to_string(seed);
        EXPECT_TRUE(trace == expected)
            << name << ": trace differs at " << firstDifferentLine(expected, trace);
        EXPECT_EQ(difference(*fast, *portable), "") << name << " at the end";
      }
    }
  }
}

// A value from the awkward ones: whole and half numbers around and off the screen's edges,
// signed zeros, infinities, NaN, large numbers.
float oddValue(std::mt19937& random) {
  const float values[] = {0.0F,
                          -0.0F,
                          0.5F,
                          1.0F,
                          1.5F,
                          2.0F,
                          2.5F,
                          -0.5F,
                          -0.51F,
                          -1.0F,
                          31.0F,
                          99.5F,
                          100.5F,
                          199.0F,
                          199.49F,
                          199.5F,
                          200.0F,
                          318.5F,
                          319.0F,
                          319.5F,
                          320.0F,
                          1e9F,
                          -1e9F,
                          std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN()};
  if (random() % 3 != 0) {
    return static_cast<float>(random() % 340) - 10.0F + (random() % 4 == 0 ? 0.5F : 0.0F);
  }
  return values[random() % std::size(values)];
}

// Before each tick both states get the same odd body points, tail index, food and score.
void ticksOverOddStates(const Kernels& table) {
  auto fast = std::make_unique<World>();
  auto plain = std::make_unique<World>();
  {
    const KernelsInUse use(table);
    laySnake(*fast, 12345, 300, 0);
  }
  {
    const KernelsInUse use(portableTable());
    laySnake(*plain, 12345, 300, 0);
  }
  std::mt19937 random(7);
  for (int tick = 1; tick <= 1500; ++tick) {
    const auto tail = static_cast<std::size_t>(random() % game::kBodyCapacity);
    const std::size_t changes = random() % 64;
    std::vector<std::pair<std::size_t, std::pair<float, float>>> points;
    for (std::size_t k = 0; k < changes; ++k) {
      points.push_back({random() % (tail + 1), {oddValue(random), oddValue(random)}});
    }
    const bool oddFood = random() % 5 == 0;
    const float foodX = oddValue(random);
    const float foodY = oddValue(random);
    const float score = random() % 4 == 0 ? oddValue(random) : static_cast<float>(random() % 2000);
    for (World* world : {fast.get(), plain.get()}) {
      world->state.tailIndex = static_cast<float>(tail);
      for (const auto& [index, point] : points) {
        world->state.bodyX[index] = point.first;
        world->state.bodyY[index] = point.second;
      }
      if (oddFood) {
        world->state.foodX = foodX;
        world->state.foodY = foodY;
      }
      world->state.score = score;
    }
    {
      const KernelsInUse use(table);
      game::runTick(fast->state, fast->services);
    }
    {
      const KernelsInUse use(portableTable());
      game::runTick(plain->state, plain->services);
    }
    ASSERT_EQ(difference(*fast, *plain), "") << table.name << ", tick " << tick;
  }
}

TEST(FastPaths, TicksOverOddStatesMatch) {
  for (const Kernels* table : fastTables()) {
    ticksOverOddStates(*table);
  }
}

TEST(FastPaths, SnakeColoursMatchOnAnyProcessorAndWithoutAScreen) {
  // Every table's plotInRandomColours against the portable one over arrays of every length up
  // to 70 and a whole body, with odd points among ordinary ones.
  std::mt19937 random(3);
  std::vector<std::size_t> counts;
  for (std::size_t count = 0; count <= 70; ++count) {
    counts.push_back(count);
  }
  counts.push_back(2001);
  for (const Kernels* table : fastTables()) {
    for (const std::size_t count : counts) {
      std::vector<float> xs(count);
      std::vector<float> ys(count);
      for (std::size_t k = 0; k < count; ++k) {
        const bool odd = random() % 6 == 0;
        xs[k] = odd ? oddValue(random) : static_cast<float>(31 + random() % 259);
        ys[k] = odd ? oddValue(random) : static_cast<float>(31 + random() % 139);
      }
      for (const auto& [shades, first] : {std::pair{5, 1}, std::pair{256, 0}, std::pair{1, 250}}) {
        World fast;
        World plain;
        for (World* world : {&fast, &plain}) {
          services::setScreenMode(world->services, services::kGraphicsMode);
          world->services.randomState = static_cast<std::uint32_t>(random() & 0xFFFFFF);
        }
        plain.services.randomState = fast.services.randomState;
        table->plotInRandomColours(fast.services, xs.data(), ys.data(), count, 1, shades, first);
        portableTable().plotInRandomColours(plain.services, xs.data(), ys.data(), count, 1, shades,
                                            first);
        ASSERT_EQ(difference(fast, plain), "")
            << table->name << ", " << count << " points, " << shades << " shades";
      }
    }
    // Blocks of eight with every pattern of points left out, one after another.
    {
      std::vector<float> xs;
      std::vector<float> ys;
      for (int pattern = 0; pattern < 256; ++pattern) {
        for (int lane = 0; lane < 8; ++lane) {
          const bool leftOut = (pattern >> lane & 1) != 0;
          xs.push_back(leftOut ? 0.0F : static_cast<float>(40 + (pattern + lane) % 200));
          ys.push_back(leftOut ? 0.0F : static_cast<float>(40 + pattern % 120));
        }
      }
      World fast;
      World plain;
      services::setScreenMode(fast.services, services::kGraphicsMode);
      services::setScreenMode(plain.services, services::kGraphicsMode);
      table->plotInRandomColours(fast.services, xs.data(), ys.data(), xs.size(), 1, 5, 1);
      portableTable().plotInRandomColours(plain.services, xs.data(), ys.data(), xs.size(), 1, 5, 1);
      EXPECT_EQ(difference(fast, plain), "") << table->name << ": points left out in every pattern";
    }
    // Without the graphics screen both fail at the first point drawn, its number taken.
    const float xs[] = {0, 5, 6};
    const float ys[] = {0, 5, 6};
    World fast;
    World plain;
    EXPECT_THROW(table->plotInRandomColours(fast.services, xs, ys, 3, 1, 5, 1),
                 services::IllegalFunctionCall);
    EXPECT_THROW(portableTable().plotInRandomColours(plain.services, xs, ys, 3, 1, 5, 1),
                 services::IllegalFunctionCall);
    EXPECT_EQ(difference(fast, plain), "") << table->name;
  }
}

TEST(FastPaths, FramePartsWithoutAScreenFailAsThePortableOnes) {
  for (const Kernels* table : fastTables()) {
    World fast;
    World plain;
    game::loadSprites(fast.state);
    game::loadSprites(plain.state);
    for (auto [world, use] : {std::pair{&fast, table}, std::pair{&plain, &portableTable()}}) {
      const KernelsInUse inUse(*use);
      EXPECT_THROW(game::drawBorder(world->services), services::IllegalFunctionCall) << use->name;
      EXPECT_THROW(game::drawSprite(world->services, world->state.foodSprite, 40, 40),
                   services::IllegalFunctionCall)
          << use->name;
      // Text without a screen only moves the cursor.
      game::drawScoreLine(world->state, world->services);
    }
    EXPECT_EQ(difference(fast, plain), "") << table->name;
  }
}

// Sprites at whole, half and odd corners, partly or wholly off the screen; text of every length
// at every column, wrapping and scrolling; numbers of every kind.
void spritesAndText(const Kernels& table) {
  std::mt19937 random(11);
  World fast;
  World plain;
  for (World* world : {&fast, &plain}) {
    services::setScreenMode(world->services, services::kGraphicsMode);
    game::loadSprites(world->state);
  }
  // A picture of odd colours too: fractions, negative numbers, numbers past 255.
  game::Sprite odd{};
  for (auto& row : odd) {
    for (float& colour : row) {
      colour = static_cast<float>(static_cast<int>(random() % 4000) - 2000) / 4.0F;
    }
  }
  for (int k = 0; k < 3000; ++k) {
    const float left = oddValue(random);
    const float top = oddValue(random);
    const bool erase = random() % 4 == 0;
    const game::Sprite& sprite = random() % 2 == 0 ? odd : fast.state.obstacleSprite;
    if (erase) {
      const KernelsInUse use(table);
      game::eraseSpriteArea(fast.services, left, top);
    } else {
      const KernelsInUse use(table);
      game::drawSprite(fast.services, sprite, left, top);
    }
    const KernelsInUse use(portableTable());
    if (erase) {
      game::eraseSpriteArea(plain.services, left, top);
    } else {
      game::drawSprite(plain.services, sprite, left, top);
    }
    ASSERT_EQ(difference(fast, plain), "")
        << table.name << ", sprite at (" << left << ", " << top << ")";
  }
  const std::string letters = "SCORE: GAME OVER! 0123456789 the quick brown fox";
  for (int k = 0; k < 3000; ++k) {
    const int row = 1 + static_cast<int>(random() % 25);
    const int column = 1 + static_cast<int>(random() % 40);
    const std::size_t length = random() % 45;
    const std::string text = letters.substr(random() % letters.size()).substr(0, length);
    const bool lineEnd = random() % 2 == 0;
    const int colour = static_cast<int>(random() % 256);
    const float number =
        random() % 3 == 0 ? oddValue(random) : static_cast<float>(random() % 20000000) - 10.0F;
    for (World* world : {&fast, &plain}) {
      services::setTextColour(world->services, colour);
      services::locateCursor(world->services, row, column);
    }
    if (random() % 2 == 0) {
      table.printText(fast.services, text, lineEnd);
      portableTable().printText(plain.services, text, lineEnd);
    } else {
      table.printNumber(fast.services, number, lineEnd);
      portableTable().printNumber(plain.services, number, lineEnd);
    }
    ASSERT_EQ(difference(fast, plain), "") << table.name << ": \"" << text << "\" or " << number
                                           << " at (" << row << ", " << column << ")";
  }
}

TEST(FastPaths, SpritesAndTextMatchAnywhere) {
  for (const Kernels* table : fastTables()) {
    spritesAndText(*table);
  }
}

// Sets of lines across and down, on and off the screen, meeting and overlapping, a dotted one
// among them now and then, drawn together against the portable table's lines one by one.
void linesTogether(const Kernels& table) {
  std::mt19937 random(5);
  World fast;
  World plain;
  services::setScreenMode(fast.services, services::kGraphicsMode);
  services::setScreenMode(plain.services, services::kGraphicsMode);
  const auto coordinate = [&random]() { return static_cast<int>(random() % 360) - 20; };
  for (int k = 0; k < 3000; ++k) {
    std::vector<services::Line> lines(random() % 10);
    for (services::Line& line : lines) {
      line.x1 = coordinate();
      line.y1 = coordinate();
      line.x2 = random() % 2 == 0 ? line.x1 : coordinate();
      line.y2 = line.x2 == line.x1 ? coordinate() : line.y1;
      line.colour = static_cast<int>(random() % 300);
      line.lineStyle = random() % 20 == 0 ? std::uint16_t{0xF0F0} : std::uint16_t{0xFFFF};
    }
    {
      const KernelsInUse use(table);
      services::drawLines(fast.services, lines.data(), lines.size());
    }
    for (const services::Line& line : lines) {
      portableTable().drawLine(plain.services, line.x1, line.y1, line.x2, line.y2, line.colour,
                               line.lineStyle);
    }
    ASSERT_EQ(difference(fast, plain), "")
        << table.name << ", " << lines.size() << " lines, set " << k;
  }
}

TEST(FastPaths, LinesDrawnTogetherMatchLinesDrawnOneByOne) {
  for (const Kernels* table : fastTables()) {
    linesTogether(*table);
  }
}

TEST(FastPaths, SelfCollisionFindsTheHeadAtEveryPlace) {
  // Every table's test: the head on body point k and on no other, for every k of short bodies and
  // the places around each block of eight and the ends of long ones; and on none.
  std::vector<std::size_t> tails;
  for (std::size_t tail = 0; tail <= 40; ++tail) {
    tails.push_back(tail);
  }
  tails.insert(tails.end(), {999, 1000, 1999, 2000});
  for (const std::size_t tail : tails) {
    std::vector<std::size_t> places = {0};  // 0: nowhere
    for (std::size_t k = 1; k <= tail; ++k) {
      if (tail <= 40 || k < 40 || k + 40 > tail || k % 500 == 0) {
        places.push_back(k);
      }
    }
    for (const std::size_t place : places) {
      GameState fast;
      fast.tailIndex = static_cast<float>(tail);
      fast.alive = 1;
      for (std::size_t i = 0; i <= tail; ++i) {
        fast.bodyX[i] = static_cast<float>(100 + i);
        fast.bodyY[i] = 50;
      }
      fast.bodyX[0] = 7;
      fast.bodyY[0] = 8;
      if (place != 0) {
        fast.bodyX[place] = 7;
        fast.bodyY[place] = 8;
      }
      for (const Kernels& table : services::kernelTables()) {
        if (services::processorRuns(table)) {
          const bool found = table.anyPointAt(fast.bodyX.data(), fast.bodyY.data(), tail, 7, 8);
          EXPECT_EQ(found, place != 0) << table.name << ", tail " << tail << ", place " << place;
        }
      }
    }
  }
}

TEST(FastPaths, BodyTablesShiftAsTheEntriesWould) {
  // Random shifts of every length, and random writes, against a plain table shifted with
  // std::copy_backward; far more shifts than the tables' spare room holds.
  std::mt19937 random(9);
  game::BodyTable table;
  std::array<float, game::kBodyCapacity> reference{};
  for (std::size_t k = 0; k < reference.size(); ++k) {
    table[k] = reference[k] = static_cast<float>(k);
  }
  for (int step = 0; step < 30000; ++step) {
    std::size_t tail = random() % game::kBodyCapacity;
    if (step % 3 != 0) {
      tail = game::kBodyCapacity - 1 - random() % 20;  // mostly long, as a full-length snake
    }
    table.shiftTowardsTail(tail);
    std::copy_backward(reference.begin(), reference.begin() + static_cast<long>(tail),
                       reference.begin() + static_cast<long>(tail) + 1);
    const auto at = static_cast<std::size_t>(random() % game::kBodyCapacity);
    const auto value = static_cast<float>(random() % 1000);
    table[at] = value;
    reference[at] = value;
    if (step % 97 == 0 || step > 29900) {
      ASSERT_TRUE(std::equal(table.begin(), table.end(), reference.begin())) << "step " << step;
    }
  }
  const game::BodyTable copy = table;
  EXPECT_TRUE(copy == table);
}

}  // namespace
}  // namespace tangleburr::coretest
