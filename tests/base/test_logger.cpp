/*
 * Checks how dotted names map to a process-wide tree of loggers, how levels spread through that
 * tree, and what a logged line looks like on stderr. Loggers live on between tests, so changed
 * levels have to be put back. Output is checked by holding a StderrCapture while logging and
 * comparing its text.
 */
#include "base/logger.h"
#include "support/stderrcapture.h"

#include <gtest/gtest.h>

namespace {

// Restores the whole tree to DEBUG afterwards so tests do not leak levels into each other.
class LoggerTest : public ::testing::Test
{
protected:
    void TearDown() override { Logger::root().setLevel(Logger::DEBUG); }
};

TEST_F(LoggerTest, TreeIsBuiltFromDottedNames)
{
    Logger &player = Logger::getLogger("zelk.player");
    EXPECT_EQ(&player, &Logger::getLogger("zelk.player"));
    EXPECT_STREQ("zelk.player", player.fullName());
    EXPECT_STREQ("zelk", Logger::getLogger("zelk").fullName());
    EXPECT_EQ(&Logger::root(), &Logger::getLogger(""));
    // A trailing dot adds no further level to the tree.
    EXPECT_EQ(&Logger::getLogger("zelk.test."), &Logger::getLogger("zelk.test"));
    // Middle components are named up to and including themselves.
    EXPECT_STREQ("zelk.loader", Logger::getLogger("zelk.loader").fullName());
    // Names are case-sensitive, so these are two separate branches.
    EXPECT_NE(&Logger::getLogger("Zelk.gui.art"), &Logger::getLogger("zelk.gui.art"));
}

TEST_F(LoggerTest, LevelsReachDescendantsAndNewCategoriesInheritThem)
{
    Logger::root().setLevel(Logger::INFO);
    // This logger is first requested after the root was changed, so its level can only come from
    // its ancestors.
    Logger &late = Logger::getLogger("zelk.test.createdlate");
    EXPECT_EQ(Logger::INFO, late.level());
    EXPECT_EQ(Logger::INFO, Logger::getLogger("zelk.doc").level());

    // A level spreads downwards only: the parent "zelk" stays at INFO.
    Logger::getLogger("zelk.player").setLevel(Logger::ERROR);
    EXPECT_EQ(Logger::INFO, Logger::getLogger("zelk").level());
    EXPECT_EQ(Logger::ERROR, Logger::getLogger("zelk.player").level());

    // The doc logger is at INFO and drops both debug forms, the player logger is at ERROR and
    // drops the warning, so a single line is left.
    StderrCapture capture;
    Logger::getLogger("zelk.doc").debug("dropped");
    Logger::getLogger("zelk.doc").debug(QString("dropped too"));
    Logger::getLogger("zelk.player").warn("dropped %d", 3);
    Logger::getLogger("zelk.doc").info("kept %d", 1);
    EXPECT_EQ("[INFO]  zelk.doc: kept 1\n", capture.text());
}

TEST_F(LoggerTest, LineFormats)
{
    struct Row
    {
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*write)();
        const char *expected;
    };
    // The shorter tags are followed by two spaces so that names line up with those after [DEBUG].
    // The root has an empty name, which leaves only the colon.
    const Row rows[] = {
        {[] { Logger::getLogger("zelk.songloader").info(QString("Saving preferences")); },
         "[INFO]  zelk.songloader: Saving preferences\n"},
        {[] { Logger::getLogger("zelk.doc").debug("x=%d", 5); }, "[DEBUG] zelk.doc: x=5\n"},
        {[] { Logger::getLogger("zelk.doc").warn("w"); }, "[WARN]  zelk.doc: w\n"},
        {[] { Logger::getLogger("zelk.doc").error(QString("e")); }, "[ERROR] zelk.doc: e\n"},
        {[] { Logger::root().info("rooted"); }, "[INFO]  : rooted\n"},
        // A format that ends in a newline leaves an empty line after it.
        {[] {
             Logger::getLogger("zelk.refcountbuffer")
                 .warn("Warning: returning non-reusable buffer: %lu\n", 65537ul);
         },
         "[WARN]  zelk.refcountbuffer: Warning: returning non-reusable buffer: 65537\n\n"},
        // Characters without a Latin-1 form become '?'; Latin-1 ones are written as one byte.
        {[] { Logger::getLogger("zelk.doc").info(QString::fromUtf8("caf\xC3\xA9 \xE2\x82\xAC")); },
         "[INFO]  zelk.doc: caf\xE9 ?\n"},
    };
    for (const Row &row : rows) {
        // A new capture for each row keeps the lines of earlier rows out of the comparison.
        StderrCapture capture;
        row.write();
        EXPECT_EQ(row.expected, capture.text());
    }
}

TEST_F(LoggerTest, InvalidLevelIsAProgrammingError)
{
    DefaultAppender appender;
    // The appender is called directly with a number that is none of the levels, and must abort
    // instead of printing a line.
    EXPECT_DEATH(appender.log(7, "zelk", "x"), "Assertion failed: false \\(src/logger:");
}

} // namespace
