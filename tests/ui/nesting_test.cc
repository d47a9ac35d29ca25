// Requests started from inside a progress report: each nested caller-palette
// request maps to its own palette, the one around it to its own after it,
// and the palette stack is as it was after every call.  Twenty such
// requests nest over an engine without a job limit, and the twenty-first
// gets 48; over the real engine, which serves three jobs at once, the
// fourth gets 66.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine_link/engine_api.h"
#include "include/zadir32e.h"
#include "frame/palette_stack.h"
#include "tests/support/dib_builder.h"
#include "tests/ui/dialog_stand_in.h"

namespace {

// An engine without a job limit: each job remembers the first colour of its
// palette and maps every pixel to index 0.
struct StandInEngine {
  static int open_jobs;
  static int max_open_jobs;

  StandInEngine() {
    open_jobs = max_open_jobs = 0;
    engine_link::SetEngineForTesting(&kApi);
  }
  ~StandInEngine() { engine_link::SetEngineForTesting(nullptr); }

  static int32_t TOVA32_API Open(const EngineColorSpec*, const EngineColorSpec*,
                                 const EnginePalette*, EngineHandle* handle) {
    ++open_jobs;
    if (open_jobs > max_open_jobs) max_open_jobs = open_jobs;
    *handle = reinterpret_cast<EngineHandle>(static_cast<uintptr_t>(0x1000 + open_jobs));
    return 0;
  }
  static int32_t TOVA32_API MapRow(EngineHandle, uint8_t* dst, const uint8_t*, int32_t width) {
    std::memset(dst, 0, static_cast<size_t>(width));
    return 0;
  }
  static int32_t TOVA32_API Close(EngineHandle handle) {
    if (handle != nullptr) --open_jobs;
    return 0;
  }
  static int32_t TOVA32_API StandardPalette(int32_t, EnginePalette*) { return 4001; }

  static constexpr engine_link::EngineApi kApi = {Open, MapRow, Close, StandardPalette};
};
int StandInEngine::open_jobs = 0;
int StandInEngine::max_open_jobs = 0;
constexpr engine_link::EngineApi StandInEngine::kApi;

// A 256-entry palette of one colour, different for every level.
std::vector<uint8_t> LevelPalette(int level) {
  const dib::Rgb color = {static_cast<uint8_t>(10 * level), static_cast<uint8_t>(255 - 9 * level),
                          static_cast<uint8_t>(40 + 5 * level)};
  return dib::PaletteRecord(std::vector<dib::Rgb>(256, color));
}

const HGLOBAL kUntouched = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(0xBAD0));

// One nested request: its own palette and result, the stack depth and the
// status it saw.
struct Level {
  std::vector<uint8_t> palette;
  HGLOBAL source = nullptr;
  HGLOBAL result = kUntouched;
  StatusCode status = 0xFFFF;
  bool started_next = false;
  int depth_in_report = -1;       // the stack's depth at this level's first report
  int depth_after_next = -1;      // ... right after the nested request returned
  int reports = 0;
};

enum class How { kOwnHook, kCancelDialog };

// Runs `levels` caller-palette requests, each started from the first
// progress report of the one around it, either from the caller's own
// progress procedure (ZeDadava256_CB) or from the progress procedure of the
// wrapper's dialog (ZeDadava256 with dialog mode 2, whose reports the
// stand-in dialogs hand to the test as the Cancel dialog hands its messages
// to the caller's window procedures).
class Nest {
 public:
  Nest(int count, How how) : how_(how), levels_(count) {
    for (int i = 0; i < count; ++i) {
      levels_[i].palette = LevelPalette(i + 1);
      levels_[i].source = dib::MakeDib(dib::PhotoLike(3, 5, i + 1));
    }
  }
  ~Nest() {
    for (Level& l : levels_) {
      GlobalFree(l.source);
      if (l.result != nullptr && l.result != kUntouched) GlobalFree(l.result);
    }
  }

  void Run() {
    if (how_ == How::kOwnHook) {
      Start(0);
    } else {
      stand_in::Settings settings;
      settings.on_report = [](void* context, ULONG) {
        Nest* nest = static_cast<Nest*>(context);
        nest->OnReport(PaletteStackDepth() - 1);
      };
      settings.context = this;
      stand_in::StandInDialogs dialogs(settings);
      Start(0);
    }
  }

  const Level& level(int i) const { return levels_[i]; }
  int size() const { return static_cast<int>(levels_.size()); }

 private:
  static LONG WINAPI OwnHook(LONG_PTR user, LONG, LONG, ULONG) {
    Nest* nest = reinterpret_cast<Nest*>(user);
    nest->OnReport(PaletteStackDepth() - 1);
    return 0;
  }

  void Start(int i) {
    Level& l = levels_[i];
    const ReductPalette* palette = reinterpret_cast<const ReductPalette*>(l.palette.data());
    if (how_ == How::kOwnHook) {
      ReductCallback hook = {reinterpret_cast<LONG_PTR>(this), OwnHook};
      l.status = ZeDadava256_CB(l.source, &l.result, palette, &hook);
    } else {
      l.status = ZeDadava256(nullptr, l.source, &l.result, palette, 2, 1);
    }
  }

  // A report of level i (the stack's top is its palette).
  void OnReport(int i) {
    Level& l = levels_[i];
    ++l.reports;
    if (l.started_next) return;
    l.started_next = true;
    l.depth_in_report = PaletteStackDepth();
    if (i + 1 < size()) {
      Start(i + 1);
      l.depth_after_next = PaletteStackDepth();
    }
  }

  How how_;
  std::vector<Level> levels_;
};

// The result's colour table is the level's palette and every pixel shows it.
void ExpectOwnPalette(const Level& l) {
  ASSERT_NE(l.result, nullptr);
  ASSERT_NE(l.result, kUntouched);
  dib::DibView view(l.result);
  for (uint32_t i = 0; i < 256; ++i) {
    const RGBQUAD e = view.Entry(i);
    ASSERT_EQ(e.rgbBlue, l.palette[4 + 4 * i]) << "entry " << i;
    ASSERT_EQ(e.rgbGreen, l.palette[5 + 4 * i]) << "entry " << i;
    ASSERT_EQ(e.rgbRed, l.palette[6 + 4 * i]) << "entry " << i;
  }
}

TEST(Nesting, TwentyCallerPaletteRequestsThenBusy) {
  for (How how : {How::kOwnHook, How::kCancelDialog}) {
    SCOPED_TRACE(how == How::kOwnHook ? "from the caller's progress procedure"
                                      : "from the Cancel dialog's reports");
    StandInEngine engine;
    ASSERT_EQ(PaletteStackDepth(), 0);
    Nest nest(kPaletteStackDepth + 1, how);
    nest.Run();
    for (int i = 0; i < kPaletteStackDepth; ++i) {
      SCOPED_TRACE(testing::Message() << "level " << i + 1);
      const Level& l = nest.level(i);
      EXPECT_EQ(l.status, RDE_OK);
      EXPECT_EQ(l.depth_in_report, i + 1);
      EXPECT_EQ(l.depth_after_next, i + 1) << "the nested request took its palette off again";
      EXPECT_GT(l.reports, 1) << "the request went on after the nested one";
      ExpectOwnPalette(l);
    }
    const Level& last = nest.level(kPaletteStackDepth);
    EXPECT_EQ(last.status, RDE_BUSY);
    EXPECT_EQ(last.result, kUntouched) << "a refused request leaves the caller's variable";
    EXPECT_EQ(last.reports, 0);
    EXPECT_EQ(PaletteStackDepth(), 0);
    EXPECT_EQ(StandInEngine::max_open_jobs, kPaletteStackDepth);
    EXPECT_EQ(StandInEngine::open_jobs, 0);
  }
}

TEST(Nesting, FourthNestedRequestFindsTheEngineBusy) {
  // The real engine serves three jobs at once; the fourth request pushes its
  // palette, gets 66 from the engine, and takes its palette off again.
  for (How how : {How::kOwnHook, How::kCancelDialog}) {
    SCOPED_TRACE(how == How::kOwnHook ? "from the caller's progress procedure"
                                      : "from the Cancel dialog's reports");
    Nest nest(4, how);
    nest.Run();
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(testing::Message() << "level " << i + 1);
      const Level& l = nest.level(i);
      EXPECT_EQ(l.status, RDE_OK);
      EXPECT_EQ(l.depth_after_next, i + 1);
      ExpectOwnPalette(l);
      // The same bytes as the request made on its own.
      HGLOBAL alone = nullptr;
      ASSERT_EQ(ZeDadava256_CB(l.source, &alone,
                               reinterpret_cast<const ReductPalette*>(l.palette.data()), nullptr),
                RDE_OK);
      EXPECT_EQ(dib::DibView(alone).bytes(), dib::DibView(l.result).bytes());
      GlobalFree(alone);
    }
    EXPECT_EQ(nest.level(3).status, RDE_ENGINE_BUSY);
    EXPECT_EQ(nest.level(3).result, nullptr);
    EXPECT_EQ(PaletteStackDepth(), 0);
  }
}

}  // namespace
