#include "display/draw.h"

#include <gtest/gtest.h>

#include "chipdef/chipdef.h"
#include "tests/commands/command_test.h"

namespace {

class DrawCommandTest : public CommandTest {
  protected:
    void SetUp() override {
        CommandTest::SetUp();
        ResetDrawState();
    }
};

TEST_F(DrawCommandTest, LineLandsInMain1) {
    TheChipDef().SetFeatureValue("main1saddr", 0);
    TheChipDef().SetFeatureValue("main1imgwidth", 8);
    EXPECT_TRUE(Run("draw main1 line 0 0 3 1 R00FF00"));
    EXPECT_EQ(Calls().size(), 4u);
}

} // namespace
