// isobox-tool render: the pictures have the promised sizes, one camera's
// picture is that camera's part of the four, the crop keeps one box for
// every camera, and bad requests are refused with a reason.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/level_bytes.h"

namespace {

using lvbytes::ProgramRun;
using lvbytes::TempDir;

const std::string pack = std::string(ISOBOX_SOURCE_DIR) + "/levels/standard.pck";
const std::string data = std::string(ISOBOX_SOURCE_DIR) + "/data";

ProgramRun tool(std::vector<std::string> args, const TempDir &d) {
  return lvbytes::runProgram(ISOBOX_TOOL_PATH, args, d);
}

struct Size {
  int w = -1, h = -1;
};

// Width and height from a PNG's IHDR chunk.
Size pngSize(const std::string &bytes) {
  Size s;
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0)
    return s;
  auto be32 = [&](size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; i++) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return static_cast<int>(v);
  };
  s.w = be32(16);
  s.h = be32(20);
  return s;
}

// How many pixels differ between two parts of pictures, by ImageMagick.
long differingPixels(const std::string &a, const std::string &cropA, const std::string &b,
                     const std::string &cropB, const TempDir &d) {
  const std::string cmd = "compare -metric AE '" + a + "[" + cropA + "]' '" + b + "[" + cropB + "]' null: 2>" +
                          d.path("ae.txt");
  const int status = std::system(cmd.c_str());
  if (status == -1) return -1;
  return std::atol(lvbytes::readFile(d.path("ae.txt")).c_str());
}

TEST(RenderTool, PicturesHaveTheirSizesAndOneCameraIsItsPartOfTheFour) {
  TempDir d;
  ProgramRun all = tool({"render", pack, "--level", "6", "--data", data, "-o", d.path("all.png")}, d);
  ASSERT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(all.out, d.path("all.png") + ": 2560x480, cameras 0 1 2 3\n");
  const Size four = pngSize(lvbytes::readFile(d.path("all.png")));
  EXPECT_EQ(four.w, 2560);
  EXPECT_EQ(four.h, 480);
  for (int c = 0; c < 4; c++) {
    SCOPED_TRACE(c);
    const std::string one = d.path("c" + std::to_string(c) + ".png");
    ProgramRun r = tool({"render", pack, "--level", "6", "--camera", std::to_string(c), "--data", data, "-o", one}, d);
    ASSERT_EQ(r.status, 0) << r.err;
    const Size s = pngSize(lvbytes::readFile(one));
    EXPECT_EQ(s.w, 640);
    EXPECT_EQ(s.h, 480);
    EXPECT_EQ(differingPixels(one, "640x480+0+0", d.path("all.png"), "640x480+" + std::to_string(640 * c) + "+0", d), 0);
  }
  // The cameras really show different views.
  EXPECT_GT(differingPixels(d.path("c0.png"), "640x480+0+0", d.path("c1.png"), "640x480+0+0", d), 1000);
}

TEST(RenderTool, TheCropIsOneBoxForEveryCameraAndHoldsTheLevel) {
  TempDir d;
  ProgramRun all = tool({"render", pack, "--level", "10", "--crop", "--data", data, "-o", d.path("all.png")}, d);
  ASSERT_EQ(all.status, 0) << all.err;
  const Size four = pngSize(lvbytes::readFile(d.path("all.png")));
  ProgramRun one = tool({"render", pack, "--level", "10", "--crop", "--camera", "0", "--data", data, "-o", d.path("one.png")}, d);
  ASSERT_EQ(one.status, 0) << one.err;
  const Size s = pngSize(lvbytes::readFile(d.path("one.png")));
  ASSERT_GT(s.w, 100);
  ASSERT_GT(s.h, 100);
  // Smaller than the play area; the four views share one box, which holds
  // what any of them covers, so it is at least that of camera 0 alone.
  EXPECT_LT(s.w, 640);
  EXPECT_LT(s.h, 410);
  EXPECT_EQ(four.w % 4, 0);
  EXPECT_GE(four.w / 4, s.w);
  EXPECT_GE(four.h, s.h);
  EXPECT_LT(four.h, 410);
  // A level file renders as well as a pack level.
  const std::string level = d.write("push.lvl", lvbytes::recordFromText(lvbytes::pushLevel).bytes());
  ProgramRun file = tool({"render", level, "--camera", "3", "--crop", "--data", data, "-o", d.path("push.png")}, d);
  ASSERT_EQ(file.status, 0) << file.err;
  EXPECT_GT(pngSize(lvbytes::readFile(d.path("push.png"))).w, 0);
}

TEST(RenderTool, BadRequestsAreRefusedWithAReason) {
  TempDir d;
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"render", pack, "--level", "2", "--data", d.path("nowhere"), "-o", d.path("x.png")}, "no game art found"},
      {{"render", pack, "--level", "2", "--camera", "4", "--data", data, "-o", d.path("x.png")}, "--camera needs 0, 1, 2 or 3"},
      {{"render", pack, "--level", "2", "--data", data}, "no picture given"},
      {{"render", pack, "--data", data, "-o", d.path("x.png")}, "choose one with --level N"},
      {{"render", pack, "--level", "11", "--data", data, "-o", d.path("x.png")}, "no level 11"},
      {{"render", d.path("missing.lvl"), "--data", data, "-o", d.path("x.png")}, "cannot be opened"},
      {{"render", pack, "--level", "2", "--data", data, "-o", d.path("no/dir/x.png")}, "cannot be written"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    ProgramRun r = tool(c.args, d);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_EQ(lvbytes::readFile(d.path("x.png")), "");
}

}  // namespace
