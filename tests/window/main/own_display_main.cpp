// The main of every window test: the tests of the process run on an X
// server of its own (window/xserver.h), so that ctest can run them side
// by side with each other and with everything else.
#include <gtest/gtest.h>

#include "window/xserver.h"

int main(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new wintest::OwnDisplayEnvironment);
  return RUN_ALL_TESTS();
}
