// Requests started in the middle of a request, through the real DLL: from a
// window procedure that the Cancel dialog runs when it services a message,
// and from the caller's own progress procedure.  Each nested caller-palette
// request maps to its own palette and the one around it to its own after
// it; with the engine's three jobs taken, a fourth nested request gets 66;
// and the palette stack is left as it was.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/dib_builder.h"
#include "tests/ui/ui_harness.h"

namespace {

using ui_test::Dll;
using ui_test::TestWindow;

// A 256-entry palette whose colours say which level it belongs to.
std::vector<uint8_t> LevelPalette(int level) {
  std::vector<dib::Rgb> colors;
  for (int i = 0; i < 256; ++i)
    colors.push_back({static_cast<uint8_t>((i * 7 + level * 50) & 0xFF),
                      static_cast<uint8_t>((i * 13) & 0xFF),
                      static_cast<uint8_t>((i * 29 + level * 90) & 0xFF)});
  return dib::PaletteRecord(colors);
}

const ReductPalette* AsPalette(const std::vector<uint8_t>& p) {
  return reinterpret_cast<const ReductPalette*>(p.data());
}

struct Level {
  std::vector<uint8_t> palette;
  HGLOBAL source = nullptr;
  HGLOBAL result = nullptr;
  StatusCode status = 0xFFFF;
  bool started_next = false;
  // Inside this level, after the nested request returned: a method-255
  // request made there (the stack's top must be this level's palette again).
  StatusCode top_status = 0xFFFF;
  HGLOBAL top_result = nullptr;
};

// What ZeDadava256_CB gives for `level` on its own.
std::vector<uint8_t> Alone(const Level& level) {
  HGLOBAL result = nullptr;
  EXPECT_EQ(Dll().dib256_cb(level.source, &result, AsPalette(level.palette), nullptr), RDE_OK);
  std::vector<uint8_t> bytes = result != nullptr ? ui_test::BlockBytes(result) : std::vector<uint8_t>();
  if (result != nullptr) GlobalFree(result);
  return bytes;
}

class Nesting : public testing::Test {
 protected:
  void MakeLevels(int count) {
    for (int i = 0; i < count; ++i) {
      Level l;
      l.palette = LevelPalette(i + 1);
      l.source = dib::MakeDib(dib::PhotoLike(24, 30, i + 1));
      levels_.push_back(l);
    }
  }
  ~Nesting() override {
    for (Level& l : levels_) {
      GlobalFree(l.source);
      if (l.result != nullptr) GlobalFree(l.result);
      if (l.top_result != nullptr) GlobalFree(l.top_result);
    }
    ui_test::Drain();
  }
  // After all: nothing is left on the stack, so method 255 has no palette.
  void ExpectEmptyStack() {
    HGLOBAL result = nullptr;
    EXPECT_EQ(Dll().dib_cb(levels_[0].source, &result, RDM_CALLER_PALETTE, nullptr),
              RDE_BAD_METHOD);
    EXPECT_EQ(result, nullptr);
  }
  std::vector<Level> levels_;
};

TEST_F(Nesting, FromAWindowProcedureRunByTheCancelDialog) {
  MakeLevels(2);
  TestWindow owner("Owner of the outer request", 20, 20, 400, 300);
  TestWindow other("A window of the caller", 440, 20, 300, 200);
  Level& outer = levels_[0];
  Level& inner = levels_[1];
  bool outer_running = false, nested_while_running = false;
  other.on_app = [&](UINT) {
    nested_while_running = outer_running;
    inner.status = Dll().dib256(other.hwnd(), inner.source, &inner.result,
                                AsPalette(inner.palette), 2, 1);
  };
  // Posted before the outer request: its dialog takes it at the first report.
  PostMessageA(other.hwnd(), WM_APP, 0, 0);
  outer_running = true;
  outer.status =
      Dll().dib256(owner.hwnd(), outer.source, &outer.result, AsPalette(outer.palette), 2, 1);
  outer_running = false;
  EXPECT_TRUE(nested_while_running) << "the nested request ran inside the outer one";
  ASSERT_EQ(outer.status, RDE_OK);
  ASSERT_EQ(inner.status, RDE_OK);
  EXPECT_EQ(ui_test::BlockBytes(inner.result), Alone(inner));
  EXPECT_EQ(ui_test::BlockBytes(outer.result), Alone(outer));
  EXPECT_NE(Alone(inner), Alone(outer)) << "the two palettes give different results";
  ExpectEmptyStack();
}

// Four caller-palette requests, each started from inside the one before:
//   1  ZeDadava256_CB with the caller's own progress procedure, which at its
//      first report starts
//   2  ZeDadava256 with the Cancel dialog, after posting a message to a
//      window of the caller; the dialog takes that message at its first
//      report, and the window procedure starts
//   3  ZeDadava256_CB with the caller's procedure again, which starts
//   4  ZeDadava256 with the Cancel dialog: the engine's three jobs are taken
//      by levels 1 to 3, so this one gets 66.
// Back in levels 1 and 2 after the nested request returned, a method-255
// request finds that level's palette on top of the stack again; in level 3
// such a request would be a fourth job, and gets 66 too.
class Chain {
 public:
  Chain(std::vector<Level>* levels, HWND helper) : levels_(levels), helper_(helper) { self_ = this; }
  ~Chain() { self_ = nullptr; }

  void Start(size_t i) {
    Level& l = (*levels_)[i];
    if (i % 2 == 0) {
      ReductCallback hook = {static_cast<LONG_PTR>(i), Report};
      l.status = Dll().dib256_cb(l.source, &l.result, AsPalette(l.palette), &hook);
    } else {
      pending_ = i + 1;
      PostMessageA(helper_, WM_APP, 0, 0);
      l.status = Dll().dib256(nullptr, l.source, &l.result, AsPalette(l.palette), 2, 0);
    }
  }

  // The helper window's WM_APP: level `pending_ - 1` is running its dialog.
  void OnMessage() {
    const size_t from = pending_ - 1;
    StartNextFrom(from);
  }

 private:
  static LONG WINAPI Report(LONG_PTR user, LONG, LONG, ULONG) {
    self_->StartNextFrom(static_cast<size_t>(user));
    return 0;
  }

  void StartNextFrom(size_t i) {
    Level& l = (*levels_)[i];
    if (l.started_next) return;
    l.started_next = true;
    if (i + 1 >= levels_->size()) return;
    Start(i + 1);
    l.top_status = Dll().dib_cb(l.source, &l.top_result, RDM_CALLER_PALETTE, nullptr);
  }

  std::vector<Level>* levels_;
  HWND helper_;
  size_t pending_ = 0;
  static Chain* self_;
};
Chain* Chain::self_ = nullptr;

TEST_F(Nesting, FromProgressProceduresAndServicedMessagesUntilTheEngineIsBusy) {
  MakeLevels(4);
  TestWindow helper("A window of the caller", 440, 20, 300, 200);
  Chain chain(&levels_, helper.hwnd());
  helper.on_app = [&](UINT) { chain.OnMessage(); };
  chain.Start(0);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(levels_[i].started_next) << "level " << i + 1;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(testing::Message() << "level " << i + 1);
    const Level& l = levels_[i];
    ASSERT_EQ(l.status, RDE_OK);
    EXPECT_EQ(ui_test::BlockBytes(l.result), Alone(l)) << "mapped to its own palette";
  }
  EXPECT_EQ(levels_[3].status, RDE_ENGINE_BUSY);
  EXPECT_EQ(levels_[3].result, nullptr);
  // Levels 1 and 2 find their palettes on top again (the request there is
  // a second or third job); in level 3 the request would be a fourth job.
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(testing::Message() << "method 255 back in level " << i + 1);
    ASSERT_EQ(levels_[i].top_status, RDE_OK);
    EXPECT_EQ(ui_test::BlockBytes(levels_[i].top_result), Alone(levels_[i]));
  }
  EXPECT_EQ(levels_[2].top_status, RDE_ENGINE_BUSY);
  ExpectEmptyStack();
}

}  // namespace
