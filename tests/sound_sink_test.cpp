// The library's sink where no sound device can be opened (this headless
// run has none): one line, then silence, and play goes on.
#include <allegro.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "play/attempt.h"
#include "play/game.h"
#include "play/turnsound.h"
#include "sound/allegrosink.h"
#include "sound/sink.h"
#include "support/level_bytes.h"

namespace {

// A data file of samples: every effect's, or all but one.
DATAFILE *soundsFile(const char *leaveOut = nullptr) {
  DATAFILE *df = load_datafile((std::string(ISOBOX_SOURCE_DIR) + "/data/sounds.dat").c_str());
  if (df && leaveOut)
    for (DATAFILE *o = df; o->type != DAT_END; ++o)
      if (std::string(get_datafile_property(o, DAT_NAME)) == leaveOut) o->type = DAT_DATA;
  return df;
}

TEST(AllegroSink, WithoutADeviceItSaysSoOnceAndPlaysNothing) {
  lvbytes::startHeadless();
  struct Case {
    const char *leaveOut;
    const char *says;
  } cases[] = {{nullptr, "no sound device can be opened"}, {"land", "the sound \"land\" is missing"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.says);
    DATAFILE *df = soundsFile(c.leaveOut);
    ASSERT_NE(df, nullptr);
    std::vector<std::string> said;
    {
      AllegroSink speaker;
      EXPECT_FALSE(speaker.open(df, [&](const std::string &line) { said.push_back(line); }));
      EXPECT_FALSE(speaker.live());
      ASSERT_EQ(said.size(), 1u);
      EXPECT_EQ(said[0].find(c.says), 0u) << said[0];
      EXPECT_NE(said[0].find("plays without sound"), std::string::npos) << said[0];
      EXPECT_EQ(said[0].find('\n'), std::string::npos);

      // A level played through it: every key's sound goes to the silent
      // sink, and the turns are those of a game without sound.
      lvbytes::TempDir dir;
      Game game;
      game.loadLevel(dir.write("p.lvl", lvbytes::recordFromText(lvbytes::pushLevel).bytes()).c_str());
      Attempt attempt(game);
      ASSERT_TRUE(attempt.begin());
      sound::useSink(&speaker);
      for (int key : {KEY_UP, KEY_UP}) pressSounding(game, attempt, key);
      sound::useSink(nullptr);
      EXPECT_EQ(game.endState, COMPLETED);
      EXPECT_EQ(said.size(), 1u) << "nothing more is said while it plays";
    }
    unload_datafile(df);
  }
}

}  // namespace
